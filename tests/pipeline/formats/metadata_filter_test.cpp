// The metadata choice on the store, and the three editors under it: the EXIF writer, the
// XMP text editor and the Photoshop/IPTC segment walker. exiftool checks the written files
// (metadata_exiftool_test.cpp); these tests pin the editors' own rules.

#include "pipeline/formats/metadata_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../jpeg_fixtures.h"
#include "pipeline/formats/exif_parser.h"
#include "pipeline/formats/exif_writer.h"
#include "pipeline/formats/iptc_edit.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/xmp_edit.h"
#include "test_folder.h"

namespace sw {
namespace {

using test::Bytes;
using test::Text;

// Pins that blanks around a name and its case do not matter, while the name itself must match in
// full: "authors" and a list such as "all,none" give no value.
TEST(MetadataKeepNames, ReadAndWritten) {
  struct Case {
    const char* text;
    std::optional<MetadataKeep> keep;
  };
  const Case cases[] = {
      {"all", MetadataKeep::All},
      {"no-location", MetadataKeep::NoLocation},
      {"author", MetadataKeep::Author},
      {"none", MetadataKeep::None},
      {" No-Location ", MetadataKeep::NoLocation},
      {"NONE", MetadataKeep::None},
      {"", std::nullopt},
      {"nolocation", std::nullopt},
      {"all,none", std::nullopt},
      {"authors", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseMetadataKeep(c.text), c.keep);
  }
  // Whatever name the writer gives for a choice, the reader must turn back into the same choice.
  for (MetadataKeep keep :
       {MetadataKeep::All, MetadataKeep::NoLocation, MetadataKeep::Author, MetadataKeep::None}) {
    EXPECT_EQ(ParseMetadataKeep(MetadataKeepName(keep)), keep);
  }
}

// Compared as a plain string, so the final slash counts.
constexpr const char* kExifNs = "http://ns.adobe.com/exif/1.0/";

// The editor asks this for a property's namespace and local name, and true means remove. The test
// on the start of the name covers GPSLatitude as well as structures like GPSDest and
// GPSAreaInformation.
bool DropGps(std::string_view uri, std::string_view local) {
  return uri == kExifNs && local.starts_with("GPS");
}

// Compares the whole packet byte for byte: apart from the removed property, quotes, spacing and
// processing instructions must come out as they went in.
TEST(XmpEdit, RemovesPropertiesByNamespaceNotByPrefix) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::string open =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
  const std::string close = "</rdf:RDF></x:xmpmeta>";
  // In the attribute case one blank must go with the property, so that a single one still
  // separates the neighbours. In the last case the "</x>" inside CDATA must not be read as a
  // closing tag, and the property name inside the comment is text, not an element, so it stays.
  const Case cases[] = {
      {"attribute",
       "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:GPSLatitude='48,30N' "
       "exif:FNumber='4/1'/>",
       "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:FNumber='4/1'/>"},
      {"element",
       "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
       "<exif:GPSLatitude>48,30N</exif:GPSLatitude><exif:FNumber>4/1</exif:FNumber>"
       "</rdf:Description>",
       "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>"
       "<exif:FNumber>4/1</exif:FNumber></rdf:Description>"},
      {"another prefix, empty element, a structure inside",
       "<rdf:Description xmlns:e=\"http://ns.adobe.com/exif/1.0/\"><e:GPSAreaInformation "
       "rdf:resource='x'/><e:GPSDest rdf:parseType='Resource'><e:a>1</e:a></e:GPSDest>"
       "</rdf:Description>",
       "<rdf:Description xmlns:e=\"http://ns.adobe.com/exif/1.0/\"></rdf:Description>"},
      {"the same prefix bound to another namespace stays",
       "<rdf:Description xmlns:exif='urn:other'><exif:GPSLatitude>1</exif:GPSLatitude>"
       "</rdf:Description>",
       "<rdf:Description xmlns:exif='urn:other'><exif:GPSLatitude>1</exif:GPSLatitude>"
       "</rdf:Description>"},
      {"default namespace, comment and CDATA",
       "<rdf:Description><!-- <exif:GPSLatitude> --><GPSAltitude "
       "xmlns='http://ns.adobe.com/exif/1.0/'><![CDATA[</x>]]></GPSAltitude>"
       "</rdf:Description>",
       "<rdf:Description><!-- <exif:GPSLatitude> --></rdf:Description>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n" + open +
                               c.in + close + "\n<?xpacket end='w'?>";
    const std::optional<std::string> edited = xmp::RemoveProperties(packet, DropGps);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(*edited, "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n" + open + c.out +
                           close + "\n<?xpacket end='w'?>");
  }
}

// Refusal means no value at all, never a partly edited packet. Scans must refuse the same packets,
// so that it can tell beforehand what the editor would make of them.
TEST(XmpEdit, PacketsThatCannotBeEditedSafely) {
  const std::string packets[] = {
      "<!DOCTYPE x [<!ENTITY e 'exif:GPSLatitude'>]><x:x xmlns:x='a'/>",
      "<a:x/>",                     // unbound prefix
      "<x><y></x></y>",             // crossed tags
      "<x a='1' a='2'/>",           // a repeated attribute
      "<x a='1'b='2'/>",            // attributes run together
      "<x a='<'/>",                 // '<' in a value
      "<x><y>",                     // never closed
      "<x a='1",                    // cut inside a value
      std::string("<x>\0</x>", 8),  // a NUL byte inside
      "<\x01x/>",
      "<x:y xmlns:x='&amp;'/>",  // entity in a namespace name
  };
  for (const std::string& packet : packets) {
    SCOPED_TRACE(packet);
    EXPECT_FALSE(xmp::RemoveProperties(packet, DropGps).has_value());
    EXPECT_FALSE(xmp::Scans(packet));
  }
  // Binary bytes after the text end the scan too.
  EXPECT_FALSE(xmp::Scans(std::string("<x/>\0\0", 6)));
  // Deep nesting is refused rather than followed.
  std::string deep;
  // The nesting is well formed, so depth is the sole reason to refuse it; 300 levels must lie
  // beyond the limit.
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  EXPECT_FALSE(xmp::Scans(deep));
}

// The source is arranged to tell the rules apart: the rights stand before the creators, another
// creator sits inside the Pantry structure ahead of the wanted one, and the prefix is "d", so
// matching has to go by namespace.
TEST(XmpEdit, PacketWithOnlyCopiesWithTheDeclarationsItNeeds) {
  const std::string source =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description xmlns:d='http://purl.org/dc/elements/1.1/' d:format='image/jpeg'>"
      "<xmpMM:Pantry xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'><rdf:Bag><rdf:li "
      "rdf:parseType='Resource'><d:creator><rdf:Seq><rdf:li>Ingredient</rdf:li></rdf:Seq>"
      "</d:creator></rdf:li></rdf:Bag></xmpMM:Pantry>"
      "<d:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></d:title>"
      "<d:rights><rdf:Alt><rdf:li xml:lang='x-default'>(c) Ann</rdf:li></rdf:Alt></d:rights>"
      "<d:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></d:creator>"
      "<d:creator><rdf:Seq><rdf:li>Second</rdf:li></rdf:Seq></d:creator>"
      "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  // Asks for the creator first although the source has the rights first, which shows whose order
  // the result follows.
  const std::optional<std::string> packet =
      xmp::PacketWithOnly(source, {{"http://purl.org/dc/elements/1.1/", "creator"},
                                   {"http://purl.org/dc/elements/1.1/", "rights"}});
  ASSERT_TRUE(packet.has_value());
  EXPECT_TRUE(xmp::Scans(*packet));
  // In the order asked for, the first of each, each with the bindings in force around it.
  const std::string decl =
      " xmlns:x=\"adobe:ns:meta/\" xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
      "xmlns:d=\"http://purl.org/dc/elements/1.1/\"";
  // The declarations stood on three enclosing elements that are not copied along, and without them
  // the copied prefixes would be unbound and the packet would no longer scan. They are listed from
  // the outermost element inwards. The xmpMM binding is missing because it applied inside Pantry
  // alone.
  const std::size_t creator =
      packet->find("<d:creator" + decl + "><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></d:creator>");
  const std::size_t rights = packet->find("<d:rights" + decl + "><rdf:Alt>");
  EXPECT_NE(creator, std::string::npos) << *packet;
  EXPECT_NE(rights, std::string::npos) << *packet;
  EXPECT_LT(creator, rights);
  EXPECT_EQ(packet->find("Second"), std::string::npos);
  EXPECT_EQ(packet->find("Ingredient"), std::string::npos);  // an embedded document's
  EXPECT_EQ(packet->find("title"), std::string::npos);
  EXPECT_EQ(packet->find("format"), std::string::npos);
  // Nothing of the kind: an empty packet; damage: none at all.
  EXPECT_EQ(xmp::PacketWithOnly("<x/>", {{"http://purl.org/dc/elements/1.1/", "creator"}}), "");
  // An unclosed element is damage and gives no value, unlike the empty packet above, which stands
  // for a sound source without the wanted properties.
  EXPECT_FALSE(xmp::PacketWithOnly("<x>", {{"u", "creator"}}).has_value());
}

// A Photoshop APP13 segment (length bytes and payload) holding the given resources.
struct Resource {
  std::uint16_t id;
  Bytes data;
  std::string name;
};

// Builds the segment front to back. Two zero bytes hold the place of the length until the end,
// when the size is known. That length counts its own two bytes, and as it has 16 bits, the
// resources must keep the whole below 65536 bytes.
Bytes PhotoshopSegment(const std::vector<Resource>& resources) {
  Bytes out{0, 0};
  // The identifier is 14 bytes long with its closing NUL; the explicit length keeps that NUL,
  // which a plain literal would lose.
  test::Append(out, Text(std::string("Photoshop 3.0\0", 14)));
  for (const Resource& r : resources) {
    test::Append(out, Text("8BIM"));
    out.push_back(static_cast<std::uint8_t>(r.id >> 8));
    out.push_back(static_cast<std::uint8_t>(r.id));
    out.push_back(static_cast<std::uint8_t>(r.name.size()));
    test::Append(out, Text(r.name));
    // The length byte and the name together take an even number of bytes. An empty name needs one
    // byte of padding and takes 2, "n" takes 2 without padding, and "thumb" takes 6.
    if (r.name.size() % 2 == 0) out.push_back(0);
    // Writes the size as four bytes, highest first.
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<std::uint8_t>(r.data.size() >> shift));
    }
    test::Append(out, r.data);
    // The padding byte is not part of the size written above: 9 bytes of data are announced as 9
    // but take up 10.
    if (r.data.size() % 2 != 0) out.push_back(0);
  }
  out[0] = static_cast<std::uint8_t>(out.size() >> 8);
  out[1] = static_cast<std::uint8_t>(out.size());
  return out;
}

// One IPTC dataset: a marker, the two numbers, a length of two bytes with the higher first, and
// the value. "Ann" thus makes 8 bytes. Values must stay below 32768 bytes, because the top bit of
// the length marks the extended form.
Bytes Dataset(std::uint8_t record, std::uint8_t dataset, const std::string& value) {
  Bytes out{0x1C, record, dataset, static_cast<std::uint8_t>(value.size() >> 8),
            static_cast<std::uint8_t>(value.size())};
  test::Append(out, Text(value));
  return out;
}

// Joins the pieces without looking at them, so a case can also pass bytes that are no dataset,
// such as the zero padding below.
Bytes Records(std::initializer_list<Bytes> datasets) {
  Bytes out;
  for (const Bytes& d : datasets) test::Append(out, d);
  return out;
}

// A filter that drops the thumbnail resource and the city, dataset 2:90. Dataset 0 counts as
// bookkeeping: it is kept beside others but is no reason to keep the records when nothing else is
// left.
iptc::TIptcFilter NoCity() {
  iptc::TIptcFilter f;
  f.keepResource = [](std::uint16_t id) { return id != 0x040C; };
  f.keepDataset = [](iptc::TDatasetId id) { return !(id.record == 2 && id.dataset == 90); };
  f.isBookkeeping = [](iptc::TDatasetId id) { return id.dataset == 0; };
  return f;
}

// Pins what happens around a removal as well: a digest no longer fits once the records have
// changed, and records reduced to their version number go as a whole.
TEST(IptcEdit, KeepsResourcesAndDatasetsInTheirOrder) {
  const Bytes version = Dataset(2, 0, std::string("\0\4", 2));
  const Bytes byline = Dataset(2, 80, "Ann");
  const Bytes city = Dataset(2, 90, "Town");
  const Bytes caption = Dataset(2, 120, "Red");
  // Any 16 bytes will do. The case without changes expects them back as they are, so the filter
  // does not check a digest against the records.
  const Bytes digest(16, 0xAB);
  const Bytes other{1, 2, 3};
  struct Case {
    const char* name;
    std::vector<Resource> in;
    std::vector<Resource> out;  // empty: nothing left
  };
  const Case cases[] = {
      {"a dataset and the thumbnail go, the digest with them",
       {{0x03ED, other, ""},
        {0x0404, Records({version, byline, city, caption}), ""},
        {0x040C, Bytes(9, 7), "thumb"},
        {0x0425, digest, ""}},
       {{0x03ED, other, ""}, {0x0404, Records({version, byline, caption}), ""}}},
      {"nothing changed: the digest stays, names and odd lengths too",
       {{0x0404, Records({byline}), "n"}, {0x0425, digest, ""}},
       {{0x0404, Records({byline}), "n"}, {0x0425, digest, ""}}},
      {"records saying nothing go whole", {{0x0404, Records({version, city}), ""}}, {}},
      {"zero padding after the records is dropped",
       {{0x0404, Records({byline, Bytes(3, 0)}), ""}},
       {{0x0404, Records({byline}), ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Bytes> out = iptc::FilterSegment(PhotoshopSegment(c.in), NoCity());
    ASSERT_TRUE(out.has_value());
    // When no resource is left, the result is an empty byte string and not a segment with a bare
    // header. It still counts as a result; damage is what gives no value.
    EXPECT_EQ(*out, c.out.empty() ? Bytes{} : PhotoshopSegment(c.out));
  }
}

// Each case changes one thing in a segment that is first shown to pass, so the refusal can only
// come from that change.
TEST(IptcEdit, DamagedSegmentsGiveNoResult) {
  const Bytes good = PhotoshopSegment({{0x0404, Records({Dataset(2, 80, "Ann")}), ""}});
  ASSERT_TRUE(iptc::FilterSegment(good, NoCity()).has_value());
  std::vector<std::pair<const char*, Bytes>> cases;
  cases.push_back({"not Photoshop", Bytes{0, 8, 'A', 'd', 'o', 'b', 'e', '!'}});
  Bytes longResource = good;
  // The 2 length bytes and the 14 of the identifier come first. In the resource, "8BIM", the id
  // and the empty name take 8 bytes, so offset 9 is the second of the four size bytes. The size 8
  // becomes 0x7F0008.
  longResource[2 + 14 + 9] = 0x7F;  // the resource's length, high bytes
  cases.push_back({"resource longer than the segment", longResource});
  Bytes longDataset = good;
  // The resource's data begins after its 12 header bytes, and the dataset's length is at offsets 3
  // and 4 in it. The length 3 becomes 0x4003, or 16387 bytes.
  longDataset[2 + 14 + 12 + 3] = 0x40;  // the dataset's length
  cases.push_back({"dataset longer than its resource", longDataset});
  Bytes extended = good;
  // The top bit turns the rest of the length field into a count of the length bytes that follow,
  // here 9.
  extended[2 + 14 + 12 + 3] = 0x80;
  extended[2 + 14 + 12 + 4] = 0x09;  // nine length bytes
  cases.push_back({"extended length of nine bytes", extended});
  Bytes junk = good;
  // The two length bytes at the front keep the old value, here as in the cut below.
  junk.push_back('x');
  cases.push_back({"junk after the resources", junk});
  // The data has 8 bytes and no padding, so the last two bytes are the end of "Ann" and the
  // dataset comes up short.
  Bytes cut(good.begin(), good.end() - 2);
  cases.push_back({"cut inside the records", cut});
  for (const auto& [name, segment] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(iptc::FilterSegment(segment, NoCity()).has_value());
  }
}

// Writes entries that are unsorted and partly unusable, parses the result and expects sorted,
// complete directories. The links to the Exif and interoperability directories are not among the
// entries given; the writer adds them.
TEST(ExifWriter, WrittenIfdsParseBackInBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    // Gives the lowest bytes of a number in the chosen order: 640 in four bytes is 00 00 02 80 in
    // big-endian and 80 02 00 00 in little-endian order.
    const auto number = [big](std::uint32_t v, int bytes) {
      Bytes raw;
      for (int i = 0; i < bytes; ++i) {
        raw.push_back(static_cast<std::uint8_t>(v >> (8 * (big ? bytes - 1 - i : i))));
      }
      return raw;
    };
    // An EXIF rational is a numerator followed by a denominator, here 1/100 of a second.
    Bytes exposure = number(1, 4);
    test::Append(exposure, number(100, 4));
    exif::TOutIfds ifds;
    // An entry is tag, type, count and raw bytes. Of these six, three survive. The last is dropped
    // because two SHORT values need 4 bytes and it brings 2.
    ifds.ifd0 = {{0x013B, 2, 4, Text(std::string("Ann\0", 4))},
                 {0x010F, 2, 6, Text(std::string("Acme!\0", 6))},
                 {0x0110, 2, 5, Text(std::string("One.\0", 5))},  // odd: padded behind
                 {0x8825, 4, 1, number(999, 4)},                  // a GPS link: never written
                 {0x010F, 2, 2, Text(std::string("X\0", 2))},     // repeated: the first stays
                 {0x0112, 3, 2, number(1, 2)}};                   // count and bytes differ
    ifds.exif = {{0xA002, 4, 1, number(640, 4)}, {0x829A, 5, 1, exposure}};
    ifds.interop = {{0x0001, 2, 4, Text(std::string("R98\0", 4))}};
    const Bytes tiff = exif::WriteTiff(big, ifds);
    exif::TExifInfo info;
    const exif::TMemorySource source(tiff.data(), tiff.size());
    ASSERT_TRUE(exif::ParseTiff(source, 0, true, info));
    EXPECT_EQ(info.bigEndian, big);
    struct Expected {
      const char* name;
      exif::TIfdKind ifd;
      Bytes raw;  // empty: a link, not compared
    };
    // Listed in the order of parsing: IFD0, Exif, interoperability, and by tag number within each.
    // The links' values depend on the layout, so just their names and directories are compared.
    const Expected expected[] = {
        {"Make", exif::TIfdKind::kIfd0, ifds.ifd0[1].raw},
        {"Model", exif::TIfdKind::kIfd0, ifds.ifd0[2].raw},
        {"Artist", exif::TIfdKind::kIfd0, ifds.ifd0[0].raw},
        {"ExifOffset", exif::TIfdKind::kIfd0, {}},
        {"ExposureTime", exif::TIfdKind::kExif, exposure},
        {"ExifImageWidth", exif::TIfdKind::kExif, number(640, 4)},
        {"InteroperabilityOffset", exif::TIfdKind::kExif, {}},
        {"InteroperabilityIndex", exif::TIfdKind::kInterop, ifds.interop[0].raw},
    };
    // Has to stop the test on a mismatch, since the loop below indexes the parsed tags by the
    // expected count.
    ASSERT_EQ(info.tags.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      const exif::TTag& t = info.tags[i];
      SCOPED_TRACE(t.name);
      EXPECT_EQ(t.name, expected[i].name);
      EXPECT_EQ(t.ifd, expected[i].ifd);
      if (!expected[i].raw.empty()) EXPECT_EQ(t.raw, expected[i].raw);
      EXPECT_EQ(t.position % 2, 0u);  // every value on an even offset
      EXPECT_LE(t.position + t.raw.size(), tiff.size());
    }
    EXPECT_EQ(info.width, 640u);
    // IFD0's link to a next IFD is there and 0: no thumbnail.
    ASSERT_EQ(info.ifd0LinkPosition, 8u + 2 + 4 * 12);
    // 8 bytes of header, 2 for the count and 4 entries of 12 bytes put the link at 58. Zero reads
    // the same in both byte orders.
    EXPECT_EQ(Bytes(tiff.begin() + 58, tiff.begin() + 62), Bytes(4, 0));
  }
}

// A JPEG carrying everything the choices tell apart, in our own segments: EXIF with GPS,
// serial numbers, owner, maker note and thumbnail; XMP; IPTC; a comment; a JFIF header with
// a thumbnail.
Bytes EverythingJpeg() {
  // The offsets are worked out by hand, counted from the start of the TIFF data. A directory takes
  // 2 bytes, 12 for each entry and 4 for the link: 8 + 54 = 62, 62 + 42 = 104, 104 + 30 = 134, 134
  // + 30 = 164. Adding an entry moves everything behind it, and the links must follow.
  test::TiffWriter w(false);
  w.Header(8);
  // IFD0 at 8: Artist, Copyright, ExifOffset, GPSInfo (4 entries, 54 bytes) -> values at 62.
  w.U16(4);
  // A value of up to four bytes sits in the entry itself. The file is little-endian, so the
  // number's lowest byte comes first: 41 6E 6E 00.
  w.Entry(0x013B, 2, 4, 0x006E6E41);  // "Ann"
  w.Entry(0x8298, 2, 4, 0x00294328);  // "(C)"
  w.Entry(0x8769, 4, 1, 62);
  w.Entry(0x8825, 4, 1, 104);
  w.U32(134);  // the thumbnail IFD
  // Exif IFD at 62: BodySerialNumber, CameraOwnerName, MakerNote (3 entries) -> 104.
  w.U16(3);
  w.Entry(0xA431, 2, 4, 0x00333231);  // "123"
  w.Entry(0xA430, 2, 4, 0x0077774F);  // "Oww"
  // These four bytes read "KKKK", the text that the filter test searches for to see whether the
  // maker note is gone.
  w.Entry(0x927C, 7, 4, 0x4B4B4B4B);
  w.U32(0);
  // GPS IFD at 104: GPSLatitudeRef, GPSVersionID (2 entries) -> 134.
  w.U16(2);
  w.Entry(0x0001, 2, 2, 'N');
  w.Entry(0x0000, 1, 4, 0x00000302);
  w.U32(0);
  // Thumbnail IFD at 134: offset, length (2 entries) -> data at 164.
  w.U16(2);
  w.Entry(0x0201, 4, 1, 164);
  w.Entry(0x0202, 4, 1, 4);
  w.U32(0);
  // Gives the bytes FF D8 FF D9, a JPEG's start and end markers with nothing between them; the
  // length entry above says 4 to match.
  w.U32(0xD9FFD8FF);  // a token "thumbnail"
  const std::string xmp =
      std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
      "xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/' "
      "exif:GPSLatitude='1,2N'><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq>"
      "</dc:creator><dc:title>T</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
  const Bytes iptc = PhotoshopSegment(
      {{0x0404, Records({Dataset(2, 80, "Ann"), Dataset(2, 90, "Town"), Dataset(2, 25, "k")}),
        ""}});
  // In the JFIF payload, bytes 12 and 13 are the thumbnail's width and height. One pixel needs the
  // three colour bytes appended after them.
  Bytes jfif = test::JfifPayload();
  jfif[12] = 1;  // a 1 x 1 thumbnail
  jfif[13] = 1;
  test::Append(jfif, {1, 2, 3});
  return test::JpegWith(
      {test::Segment(0xE0, jfif), test::Segment(0xE1, test::ExifPayloadFromTiff(w.Data())),
       test::Segment(0xE1, Text(xmp)), test::Segment(0xED, Bytes(iptc.begin() + 2, iptc.end())),
       test::Segment(0xFE, Text("a comment"))},
      test::TwoBandPicture(16, 16));
}

// Copies by range and so keeps NUL bytes, which lets a search reach text behind binary data.
std::string AsText(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// Runs each choice on a fresh store and looks at the result from three sides: the tags left, the
// segments still present, and the bytes of the header that would be written.
TEST(MetadataFilter, EachChoiceOnTheStore) {
  test::TempFolder folder;
  test::WriteBytes(folder.File("e.jpg"), EverythingJpeg());
  struct Case {
    MetadataKeep keep;
    std::vector<std::string> tags;  // of the EXIF segment afterwards
    bool thumbnail, xmp, iptc, comment, header;
    std::vector<const char*> present, absent;  // in the written header
  };
  // With its serial number, owner and maker note gone, the Exif directory is empty, so its link
  // ExifOffset disappears too. The author choice lists resolution and YCbCrPositioning tags that
  // the source lacks: the filter adds them.
  const Case cases[] = {
      {MetadataKeep::All,
       {"Artist", "Copyright", "ExifOffset", "GPSInfo", "BodySerialNumber", "CameraOwnerName",
        "MakerNote", "GPSLatitudeRef", "GPSVersionID", "JPEGInterchangeFormat",
        "JPEGInterchangeFormatLength"},
       true,
       true,
       true,
       true,
       true,
       {"123", "Oww", "1,2N", "Town", "a comment", "<dc:title>"},
       {}},
      {MetadataKeep::NoLocation,
       {"Artist", "Copyright"},
       false,
       true,
       true,
       true,
       true,
       {"Ann", "(C)", "<dc:title>", "a comment"},
       {"123", "Oww", "KKKK", "1,2N", "Town"}},
      {MetadataKeep::Author,
       {"XResolution", "YResolution", "ResolutionUnit", "Artist", "YCbCrPositioning", "Copyright"},
       false,
       true,
       true,
       false,
       true,
       {"Ann", "(C)", "<dc:creator"},
       {"<dc:title>", "a comment", "Town"}},
      {MetadataKeep::None, {}, false, false, false, false, false, {}, {"Ann"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(MetadataKeepName(c.keep)));
    TimgData store;
    ASSERT_TRUE(store.ReadMetadata(folder.File("e.jpg")));
    // The return value tells whether any metadata is left to write; with this source that is false
    // for None alone.
    EXPECT_EQ(FilterMetadata(store, c.keep, true), c.keep != MetadataKeep::None);
    std::vector<std::string> tags;
    for (const exif::TTag& t : store.Tags()) tags.push_back(t.name);
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(store.HasThumbnail(), c.thumbnail);
    EXPECT_EQ(store.HasXmpSegment(), c.xmp);
    EXPECT_EQ(store.HasIptcSegment(), c.iptc);
    EXPECT_EQ(store.HasCommentSegment(), c.comment);
    EXPECT_EQ(store.HasHeaderSegment(), c.header);
    if (c.header && c.keep != MetadataKeep::All) {
      // The segment as stored includes its two length bytes, and 14 bytes of JFIF fields follow.
      // The thumbnail's width, byte 12 of the payload, is therefore at index 14 here.
      EXPECT_EQ(store.HeaderSegment().size(), 16u);
      EXPECT_EQ(store.HeaderSegment()[14], 0);  // no JFIF thumbnail
    }
    // Searching the written header shows more than the tag list does: a value left behind without
    // its tag would still be found.
    Bytes header;
    store.WriteExifHeader(header);
    const std::string text = AsText(header);
    for (const char* s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s;
    for (const char* s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s;
  }
}

// Damage anywhere in the metadata never breaks the filter, and what it leaves still reads.
TEST(MetadataFilter, SurvivesRandomDamage) {
  test::TempFolder folder;
  const Bytes source = EverythingJpeg();
  // A fixed seed makes each run damage the same bytes, so a failing round can be repeated.
  std::mt19937 random(77);
  int filtered = 0;
  for (int round = 0; round < 600; ++round) {
    Bytes bytes = source;
    for (int flips = 0; flips < 3; ++flips) {
      // Positions run from 2 to 701. The first two bytes stay untouched, so the file still begins
      // with the JPEG start marker. Hits may coincide, so a round changes three bytes at most.
      const std::size_t at = 2 + random() % 700;  // inside the metadata segments
      bytes[at] = static_cast<std::uint8_t>(random());
    }
    test::WriteBytes(folder.File("r.jpg"), bytes);
    // Goes through the four choices in turn, which relies on their values being 0 to 3.
    const auto keep = static_cast<MetadataKeep>(round % 4);
    TimgData store;
    // Damage that leaves no readable metadata ends the round; the count at the end makes sure that
    // enough rounds get further.
    if (!store.ReadMetadata(folder.File("r.jpg"))) continue;
    ++filtered;
    FilterMetadata(store, keep, true);
    // The steps of a conversion follow the filter, so that they too meet what it leaves of the
    // damaged data.
    store.RenewThumbnail(test::TwoBandPicture(8, 8));
    store.AdjustExifSize(8, 8);
    Bytes header;
    store.WriteExifHeader(header);
    // The choice to keep everything is exempt, since a damaged packet that was kept as it came
    // need not scan.
    if (store.HasXmpSegment() && keep != MetadataKeep::All) {
      const Bytes& x = store.XmpSegment();
      // Skips 31 bytes: the 2 length bytes, the 28 characters of the XMP identifier and its
      // closing NUL.
      EXPECT_TRUE(xmp::Scans(
          std::string_view(reinterpret_cast<const char*>(x.data()) + 31, x.size() - 31)));
    }
    if (store.HasExifSegment() && keep != MetadataKeep::All) {
      test::WriteBytes(folder.File("o.jpg"), [&] {
        Bytes out;
        // The JPEG passed in has no segments added to it, so the EXIF data read back below comes
        // from the store.
        store.ComposeExifJpeg(test::JpegWith({}, test::TwoBandPicture(8, 8)), out);
        return out;
      }());
      TimgData again;
      EXPECT_TRUE(again.ReadMetadata(folder.File("o.jpg")));
      EXPECT_TRUE(again.HasExifSegment());
    }
  }
  // Without this the test could pass with almost every round skipped, for instance if reading
  // became stricter.
  EXPECT_GT(filtered, 100);
}

}  // namespace
}  // namespace sw
