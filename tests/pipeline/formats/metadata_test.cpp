/*
 * Tests how TimgData reads metadata from JPEG and TIFF files and carries it into newly written
 * JPEGs. Inputs are either sample pictures under kData or files assembled byte by byte in a
 * temporary folder, which lets many results be compared exactly instead of merely decoded. A store
 * is filled by ReadMetadata first; queries such as FindTag and StoredWidth then inspect it, and
 * WriteExifJpeg or AdjustExifSize change the sizes inside the stored segment itself. That is why
 * several tests query the store again after writing. The later tests feed in damaged segments,
 * looping IFDs and random byte changes, and end with plain TIFF sources.
 */
#include "pipeline/formats/metadata.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <string>

#include "test_folder.h"
#include "../jpeg_fixtures.h"
#include "base/error.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_image.h"

namespace sw {
namespace {

using test::Bytes;
using namespace std::string_literals;

// Ends in a slash because the tests append bare file names to it.
const std::string kData = std::string(SHRINKWELL_TEST_DATA) + "/jpeg/";

// Joins the parts in the order given, so a test can spell out an expected file as start marker,
// segments and picture body.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) test::Append(out, p);
  return out;
}

const Bytes kSoi{0xFF, 0xD8};
// The APP0 segment expected in the output when the store has neither EXIF nor an APP0 of its own,
// as with a comment-only JPEG or a TIFF source. It is compared byte for byte, so a change to the
// writer's default header must be repeated here.
const Bytes kFixedJfif{0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                       0x01, 0x02, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};

// Looks a tag up and converts it to a number. A missing or non-numeric tag is reported with its
// name but does not stop the test; the caller then usually fails a second time on the returned
// value.
std::uint32_t Number(const TimgData& store, const std::string& tag) {
  std::uint32_t value = 0;
  EXPECT_TRUE(store.TagNumber(store.FindTag(tag), value)) << tag;
  return value;
}

TEST(Metadata, ReadsTheCameraSamples) {
  struct Case {
    const char* file;
    bool exif, iptc, comment, bigEndian;
    int width, height;
    std::uint32_t orientation;
  };
  // The hopper picture is expected to report a stored size of 0 by 0 although its Orientation is
  // readable, so a zero size does not mean that EXIF is missing.
  const Case cases[] = {
      {"Canon_40D.jpg", true, false, false, false, 100, 68, 1},
      {"Fujifilm_FinePix_E500.jpg", true, false, false, true, 59, 100, 1},
      {"Nikon_D70.jpg", true, false, true, false, 100, 66, 1},
      {"iptc.jpg", true, true, false, false, 1600, 1200, 1},
      {"hopper_orientation_6.jpg", true, false, false, false, 0, 0, 6},
      {"pil_sample_cmyk.jpg", true, true, false, true, 100, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new store for each file keeps flags from one sample from satisfying the checks of the
    // next.
    TimgData store;
    EXPECT_TRUE(store.ReadMetadata(kData + c.file));
    EXPECT_EQ(store.HasExifSegment(), c.exif);
    EXPECT_EQ(store.HasIptcSegment(), c.iptc);
    EXPECT_EQ(store.HasCommentSegment(), c.comment);
    EXPECT_EQ(store.BigEndian(), c.bigEndian);
    EXPECT_EQ(store.StoredWidth(), c.width);
    EXPECT_EQ(store.StoredHeight(), c.height);
    EXPECT_EQ(Number(store, "Orientation"), c.orientation);
  }
}

TEST(Metadata, FileKindsWithoutMetadata) {
  test::TempFolder folder;
  WriteJpegFile(test::TwoBandPicture(8, 8), folder.File("plain.jpg"), 90);
  test::WriteBytes(folder.File("not.jpg"), test::Text("not a jpeg at all"));
  TimgData store;
  // The three failures differ: a valid JPEG with nothing worth keeping, a file that is no JPEG,
  // and a file that does not exist. All must return false and leave a store that can still be
  // queried, so FindTag has to cope with having no tags.
  for (const char* name : {"plain.jpg", "not.jpg", "missing.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(store.ReadMetadata(folder.File(name)));
    EXPECT_FALSE(store.HasExifSegment());
    EXPECT_FALSE(store.FindTag("Orientation").found);
  }
  // A comment alone is metadata, and a capital extension is read too.
  std::filesystem::copy_file(kData + "hopper_gray.jpg", folder.File("GREY.JPE"));
  // The same store is used again after three failed reads, so a failure must not block a later
  // success.
  EXPECT_TRUE(store.ReadMetadata(folder.File("GREY.JPE")));
  EXPECT_TRUE(store.HasCommentSegment());
  EXPECT_TRUE(store.HasHeaderSegment());
  // The content decides, not the name: a JPEG named ".png" or without extension keeps its
  // EXIF.
  std::filesystem::copy_file(kData + "Canon_40D.jpg", folder.File("canon.png"));
  std::filesystem::copy_file(kData + "Canon_40D.jpg", folder.File("canon"));
  for (const char* name : {"canon.png", "canon"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(store.ReadMetadata(folder.File(name)));
    EXPECT_TRUE(store.HasExifSegment());
    EXPECT_EQ(store.StoredWidth(), 100);
  }
}

TEST(Metadata, FindTagIgnoresCase) {
  TimgData store;
  ASSERT_TRUE(store.ReadMetadata(kData + "Canon_40D.jpg"));
  for (const char* name : {"Orientation", "orientation", "ORIENTATION"}) {
    SCOPED_TRACE(name);
    const TimgData::TTagEntry tag = store.FindTag(name);
    EXPECT_TRUE(tag.found);
    // The name comes back in its standard spelling, not in the spelling that was asked for.
    EXPECT_EQ(tag.name, "Orientation");
    EXPECT_EQ(tag.type, 3);
    // The raw value keeps the byte order of the file. This sample is little-endian, so the SHORT
    // value 1 is held as 1, 0.
    EXPECT_EQ(tag.raw, Bytes({1, 0}));
  }
  EXPECT_EQ(Number(store, "exifimagewidth"), 100u);
  EXPECT_FALSE(store.FindTag("NoSuchTag").found);
}

// Which segments are kept depends on their place among the first five.
TEST(Metadata, FifthSegmentRule) {
  test::TempFolder folder;
  const Bytes app0 = test::Segment(0xE0, test::JfifPayload());
  const Bytes app2 = test::Segment(0xE2, test::Text("ICC_PROFILE"));
  const Bytes com = test::Segment(0xFE, test::Text("hello"));
  const Bytes exif = test::Segment(0xE1, test::ExifPayload({}));
  struct Case {
    const char* name;
    std::vector<Bytes> segments;
    bool result, exifKept, commentKept;
  };
  // The cases pin down that the fifth segment counts only if metadata was found before it: EXIF in
  // fifth place is kept after a comment but ignored after APP0 and APP2 alone. A sixth segment is
  // ignored even after a comment, and a comment in fifth place gets no special treatment.
  const Case cases[] = {
      {"EXIF first", {exif, app0, app2}, true, true, false},
      {"EXIF fifth, nothing before", {app0, app2, app2, app2, exif}, false, false, false},
      {"EXIF fifth after a comment", {app0, com, app2, app2, exif}, true, true, true},
      {"EXIF sixth after a comment", {app0, com, app2, app2, app2, exif}, true, false, true},
      {"comment fifth", {app0, app2, app2, app2, com}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(folder.File("f.jpg"), test::JpegWith(c.segments, test::TwoBandPicture(8, 8)));
    TimgData store;
    EXPECT_EQ(store.ReadMetadata(folder.File("f.jpg")), c.result);
    EXPECT_EQ(store.HasExifSegment(), c.exifKept);
    EXPECT_EQ(store.HasCommentSegment(), c.commentKept);
  }
}

TEST(Metadata, OnlyExifApp1IsKept) {
  test::TempFolder folder;
  // The s suffix makes a std::string of the literal's full length. A plain C string would end at
  // the embedded zero and lose the bytes behind it.
  const Bytes xmp = test::Segment(0xE1, test::Text("http://ns.adobe.com/xap/1.0/\0<x/>"s));
  const Bytes exif = test::Segment(0xE1, test::ExifPayload({}));
  // The XMP segment uses the same marker as EXIF and comes first. A reader that went by the marker
  // alone, or stopped at the first APP1, would keep the wrong one.
  test::WriteBytes(folder.File("f.jpg"), test::JpegWith({xmp, exif}, test::TwoBandPicture(8, 8)));
  TimgData store;
  ASSERT_TRUE(store.ReadMetadata(folder.File("f.jpg")));
  EXPECT_EQ(store.ExifSegment(), test::StoredForm(exif));
}

TEST(Metadata, WriteExifJpegKeepsTheExifSegment) {
  test::TempFolder folder;
  const Bytes app0 = test::Segment(0xE0, test::JfifPayload());
  const Bytes exif = test::Segment(0xE1, test::ExifPayload({false, 3, 640, 480, 1}));
  test::WriteBytes(folder.File("src.jpg"),
                   test::JpegWith({exif, app0}, test::TwoBandPicture(8, 8)));
  TimgData store;
  ASSERT_TRUE(store.ReadMetadata(folder.File("src.jpg")));
  // Three sizes are in play: 8 by 8 for the source picture, 640 by 480 in its EXIF and 48 by 32
  // here. Only the last may end up in the output, so a size taken from the wrong place shows.
  const TBitmap32 picture = test::TwoBandPicture(48, 32);
  store.WriteExifJpeg(picture, 75, true, folder.File("out.jpg"));

  Bytes expectedExif = exif;
  // FF E1, length, "Exif\0\0", then in the TIFF data: Exif IFD at 38, its second entry's value.
  const std::size_t width = 2 + 2 + 6 + 38 + 2 + 12 + 8;
  // The offset works out as 70. The old width 640 is 0x0280, stored as 80 02, so both bytes have
  // to be replaced: 48 goes into the low byte and the high byte is cleared. The height 480 at
  // offset 82 is handled the same way.
  expectedExif[width] = 48;
  expectedExif[width + 1] = 0;
  expectedExif[width + 12] = 32;  // the height value, one entry later
  expectedExif[width + 13] = 0;
  // The source's APP0 is absent from the expected file: when EXIF is present it follows the start
  // marker directly.
  EXPECT_EQ(test::ReadBytes(folder.File("out.jpg")),
            Concat({kSoi, expectedExif, test::EncodedBody(picture, 75)}));
  // Writing also updates the store, so a caller that needs the original size has to read it before
  // this call.
  EXPECT_EQ(store.StoredWidth(), 48);
  EXPECT_EQ(Number(store, "ExifImageLength"), 32u);
}

TEST(Metadata, WriteExifJpegWithoutExif) {
  test::TempFolder folder;
  const Bytes app0 = test::Segment(0xE0, test::JfifPayload());
  const Bytes com = test::Segment(0xFE, test::Text("a comment"));
  // The zero escape ends before the 8, because 8 is not an octal digit, so the literal holds a
  // zero byte followed by 8BIM.
  const Bytes iptc = test::Segment(0xED, test::Text("Photoshop 3.0\08BIM"s));
  const TBitmap32 picture = test::TwoBandPicture(24, 16);
  const Bytes body = test::EncodedBody(picture, 60);
  struct Case {
    const char* name;
    std::vector<Bytes> segments;
    Bytes expected;
  };
  // The output order is fixed as APP0, IPTC, comment, whatever order the source had; the third
  // case supplies them as comment, IPTC, APP0. The second case has no APP0, so the fixed one is
  // put in its place.
  const Case cases[] = {
      {"APP0 and comment", {app0, com}, Concat({kSoi, app0, com, body})},
      {"comment only", {com}, Concat({kSoi, kFixedJfif, com, body})},
      {"comment before IPTC", {com, iptc, app0}, Concat({kSoi, app0, iptc, com, body})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(folder.File("src.jpg"), test::JpegWith(c.segments, picture));
    TimgData store;
    ASSERT_TRUE(store.ReadMetadata(folder.File("src.jpg")));
    store.WriteExifJpeg(picture, 60, true, folder.File("out.jpg"));
    EXPECT_EQ(test::ReadBytes(folder.File("out.jpg")), c.expected);
  }
}

TEST(Metadata, WriteExifJpegFromTJPEGImage) {
  test::TempFolder folder;
  const Bytes exif = test::Segment(0xE1, test::ExifPayload({true, 4, 640, 480, 1}));
  const Bytes com = test::Segment(0xFE, test::Text("note"));
  test::WriteBytes(folder.File("src.jpg"), test::JpegWith({exif, com}, test::TwoBandPicture(8, 8)));
  TimgData store;
  ASSERT_TRUE(store.ReadMetadata(folder.File("src.jpg")));
  TJPEGImage jpeg;
  jpeg.Assign(test::TwoBandPicture(30, 20));
  jpeg.Compress();
  store.WriteExifJpeg(jpeg, folder.File("out.jpg"), true);
  Bytes encoded;
  jpeg.SaveToStream(encoded);
  // Cuts off everything the encoder wrote before the picture data, because WriteExifJpeg supplies
  // its own header in place of those bytes.
  const Bytes body(encoded.begin() + static_cast<std::ptrdiff_t>(PictureDataStart(encoded)),
                   encoded.end());
  EXPECT_EQ(body.front(), 0xFF);
  EXPECT_EQ(body[1], 0xDB);  // the first quantisation table
  Bytes header;
  // Taken after WriteExifJpeg on purpose. By then the stored EXIF holds 30 by 20; a header fetched
  // earlier would still say 640 by 480 and not match the file.
  store.WriteExifHeader(header);
  EXPECT_EQ(test::ReadBytes(folder.File("out.jpg")), Concat({header, body}));
  EXPECT_EQ(Number(store, "ExifImageWidth"), 30u);
  EXPECT_EQ(Number(store, "ExifImageLength"), 20u);
  TBitmap32 back;
  ReadJpegFile(&back, folder.File("out.jpg"));
  EXPECT_EQ(back.Width(), 30);
}

TEST(Metadata, AdjustExifSizeInBothByteOrdersAndWidths) {
  test::TempFolder folder;
  struct Case {
    bool big;
    std::uint16_t type;
  };
  // Type 3 is SHORT and 4 is LONG, each tried in both byte orders, because the position of the
  // significant bytes inside the four-byte value field depends on both.
  for (const Case c : {Case{false, 3}, Case{true, 3}, Case{false, 4}, Case{true, 4}}) {
    SCOPED_TRACE(testing::Message() << (c.big ? "MM " : "II ") << (c.type == 3 ? "SHORT" : "LONG"));
    const Bytes payload = test::ExifPayload({c.big, c.type, 4000, 3000, 1});
    test::WriteBytes(folder.File("s.jpg"),
                     test::JpegWith({test::Segment(0xE1, payload)}, test::TwoBandPicture(8, 8)));
    TimgData store;
    ASSERT_TRUE(store.ReadMetadata(folder.File("s.jpg")));
    EXPECT_EQ(store.StoredWidth(), 4000);
    const Bytes before = store.ExifSegment();
    // The height comes first here, whereas the payload above is built with the width first.
    // Swapping the arguments would compile without complaint, so the two checks that follow use
    // different numbers for each.
    store.AdjustExifSize(2000, 3000);  // height, width
    EXPECT_EQ(Number(store, "ExifImageWidth"), 3000u);
    EXPECT_EQ(Number(store, "ExifImageLength"), 2000u);
    // Exactly the value bytes changed, written the way the segment's own writer would.
    test::TiffWriter expected(c.big);
    // A TIFF entry is tag (2 bytes), type (2), count (4) and value (4). Skipping 8 bytes below
    // leaves just the value field, which is compared with the stored segment at the tag's
    // position.
    expected.Entry(0xA002, c.type, 1, 3000);
    const std::size_t at = store.FindTag("ExifImageWidth").position;
    Bytes after = store.ExifSegment();
    EXPECT_TRUE(std::equal(expected.Data().begin() + 8, expected.Data().end(), after.begin() + at));
    std::size_t changed = 0;
    // Compares index by index, which relies on the size being patched in place without changing
    // the segment's length. In hex, 4000 is 0FA0, 3000 is 0BB8 and 2000 is 07D0, so both low-order
    // bytes differ each time, and the upper half of a LONG stays zero.
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    EXPECT_EQ(changed, 4u);  // 4000 -> 3000 and 3000 -> 2000 each differ in two bytes

    // The same size again, a zero size or no size tags at all leave the segment alone.
    store.AdjustExifSize(2000, 3000);
    EXPECT_EQ(store.ExifSegment(), after);
  }
}

TEST(Metadata, AdjustExifSizeWithoutSizeTags) {
  test::TempFolder folder;
  const Bytes payload = test::ExifPayload({false, 0, 0, 0, 1});
  test::WriteBytes(folder.File("s.jpg"),
                   test::JpegWith({test::Segment(0xE1, payload)}, test::TwoBandPicture(8, 8)));
  TimgData store;
  ASSERT_TRUE(store.ReadMetadata(folder.File("s.jpg")));
  const Bytes before = store.ExifSegment();
  // Existing size tags are updated but none are added: the segment stays identical and the stored
  // width remains 0.
  store.AdjustExifSize(20, 30);
  EXPECT_EQ(store.ExifSegment(), before);
  EXPECT_EQ(store.StoredWidth(), 0);
}

TEST(Metadata, WriteExifWordInTheStoresByteOrder) {
  for (const char* file : {"hopper_orientation_6.jpg", "Fujifilm_FinePix_E500.jpg"}) {
    SCOPED_TRACE(file);
    TimgData store;
    ASSERT_TRUE(store.ReadMetadata(kData + file));
    const TimgData::TTagEntry tag = store.FindTag("Orientation");
    // The two bytes of 0x0203 differ, so a write in the wrong byte order cannot pass unnoticed.
    // One sample file is little-endian and the other big-endian.
    store.WriteExifWord(0x0203, tag.position);
    const Bytes& s = store.ExifSegment();
    // A tag's position is an index into the stored segment, not into the TIFF data, so it can be
    // used here without adding an offset.
    const Bytes written{s[tag.position], s[tag.position + 1]};
    EXPECT_EQ(written, store.BigEndian() ? Bytes({2, 3}) : Bytes({3, 2}));
    EXPECT_EQ(Number(store, "Orientation"), 0x0203u);
    // This has to be a copy. The reference s may show the store's own bytes, and comparing those
    // with themselves would prove nothing.
    const Bytes before = s;
    // A word takes two bytes, so the last index is already one too far.
    store.WriteExifWord(1, s.size() - 1);  // would reach past the end: ignored
    store.WriteExifWord(1, 0);             // the length bytes: ignored
    EXPECT_EQ(store.ExifSegment(), before);
  }
}

// Damaged or hostile TIFF structures inside the EXIF segment. Damage costs only what it
// touches: a broken header or first IFD drops the EXIF segment, a bad pointer drops the tag
// or IFD it points from; the comment beside it always stays.
TEST(Metadata, DamagedExifLosesOnlyWhatIsDamaged) {
  test::TempFolder folder;
  // Wraps little-endian TIFF data, filled in by the given function, as an EXIF payload. The first
  // two cases bypass it because their TIFF header itself is broken.
  const auto tiff = [](auto fill) {
    test::TiffWriter w(false);
    fill(w);
    return test::ExifPayloadFromTiff(w.Data());
  };
  struct Case {
    const char* name;
    Bytes payload;
    bool exifKept;
  };
  const Case cases[] = {
      {"bad byte order", test::Text("Exif\0\0XX*\0\x08\0\0\0"s), false},
      {"header cut short", test::Text("Exif\0\0II*\0"s), false},
      {"IFD0 past the end", tiff([](test::TiffWriter& w) { w.Header(0x1000); }), false},
      {"entries past the end", tiff([](test::TiffWriter& w) {
         w.Header(8);
         // Announces 40 entries, which need 480 bytes, while only one entry of 12 bytes follows.
         w.U16(40);
         w.Entry(0x0112, 3, 1, 1);
       }), false},
      {"huge entry count", tiff([](test::TiffWriter& w) {
         w.Header(8);
         w.U16(0xFFFF);
       }), false},
      {"value offset past the end", tiff([](test::TiffWriter& w) {
         w.Header(8);
         w.U16(1);
         // Offset 0xFFFFFFF0 plus 20 bytes wraps round to 4 in 32-bit arithmetic and would then
         // look like a valid range. The bounds check must not add the two that way. Only this tag
         // is lost, so the segment is kept.
         w.Entry(0x010F, 2, 20, 0xFFFFFFF0);
         w.U32(0);
       }), true},
      {"huge value count", tiff([](test::TiffWriter& w) {
         w.Header(8);
         w.U16(1);
         // 0x7FFFFFFF values of four bytes exceed 32 bits, so the multiplication can overflow
         // before any comparison with the segment's size.
         w.Entry(0x010F, 4, 0x7FFFFFFF, 8);
         w.U32(0);
       }), true},
      {"IFD chain loop", tiff([](test::TiffWriter& w) {
         w.Header(8);
         w.U16(1);
         w.Entry(0x0112, 3, 1, 1);
         // The next-IFD offset is 8, the start of this same IFD, so a reader that follows the
         // chain without remembering where it has been would never finish.
         w.U32(8);
       }), true},
      {"Exif IFD points back to IFD0", tiff([](test::TiffWriter& w) {
         w.Header(8);
         w.U16(1);
         w.Entry(0x8769, 4, 1, 8);
         w.U32(0);
       }), true},
      {"two IFDs pointing at each other", tiff([](test::TiffWriter& w) {
         w.Header(8);
         w.U16(1);
         w.Entry(0x0112, 3, 1, 1);
         // The second IFD starts at 26: 8 for the header, 2 for the count, 12 for the entry and 4
         // for this offset. Its own link leads back to 8, so checking only for an IFD that points
         // to itself would not detect the loop.
         w.U32(26);
         w.U16(1);
         w.Entry(0x0112, 3, 1, 1);
         w.U32(8);
       }), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes com = test::Segment(0xFE, test::Text("kept otherwise"));
    // The undamaged comment comes first, which is why ReadMetadata must return true even in the
    // cases where the EXIF segment is dropped.
    test::WriteBytes(folder.File("h.jpg"), test::JpegWith({com, test::Segment(0xE1, c.payload)},
                                                          test::TwoBandPicture(8, 8)));
    TimgData store;
    EXPECT_TRUE(store.ReadMetadata(folder.File("h.jpg")));
    EXPECT_EQ(store.HasExifSegment(), c.exifKept);
    EXPECT_TRUE(store.HasCommentSegment());
    EXPECT_FALSE(store.FindTag("Make").found);  // never a value from outside the segment
    if (c.exifKept) {
      std::vector<std::uint8_t> header;
      store.WriteExifHeader(header);
      // A kept segment is written out whole, damaged tags included, so the header must be longer
      // than the payload alone.
      EXPECT_GT(header.size(), c.payload.size());
    }
  }
}

TEST(Metadata, DamagedSegmentsGiveNoMetadata) {
  test::TempFolder folder;
  const Bytes com = test::Segment(0xFE, test::Text("a comment"));
  Bytes longSegment = Concat({kSoi, com});
  // Bytes 0 and 1 are the start marker, 2 and 3 the comment's marker, 4 and 5 its length with the
  // high byte first. The low byte now makes the length 240, far beyond the end of the file.
  longSegment[5] = 0xF0;  // the comment claims more bytes than the file holds
  const Bytes cases[] = {
      longSegment, Concat({kSoi, {0xFF, 0xFE, 0x00, 0x01}}),  // length below 2
      Concat({kSoi, com, {0x12, 0x34}}),                      // no marker where one must be
      Concat({kSoi, com, {0xFF, 0xFF, 0xFF}}),                // fill bytes up to the end
  };
  // The last two cases begin with an intact comment and still must return false. Damage to the
  // segment structure discards what was already read, unlike damage inside an EXIF segment.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    test::WriteBytes(folder.File("d.jpg"), cases[i]);
    TimgData store;
    EXPECT_FALSE(store.ReadMetadata(folder.File("d.jpg")));
  }
}

// Random damage to real segments must never crash or hang the reader.
TEST(Metadata, SurvivesRandomDamage) {
  test::TempFolder folder;
  const Bytes source = test::ReadBytes(kData + "Canon_40D.jpg");
  // The fixed seed gives the same sequence on each run, so a failing round can be reproduced.
  std::mt19937 random(1234);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    // Each round starts from the intact file, so at most four bytes are damaged and the effects do
    // not pile up until nothing is accepted.
    Bytes bytes = source;
    for (int flips = 0; flips < 4; ++flips) {
      // Gives offsets 2 to 2501, which spares the start marker so the file is still taken for a
      // JPEG. The access is unchecked, so a replacement sample needs at least 2502 bytes.
      const std::size_t at = 2 + random() % 2500;  // inside APP0 and the EXIF segment
      bytes[at] = static_cast<std::uint8_t>(random());
    }
    test::WriteBytes(folder.File("r.jpg"), bytes);
    TimgData store;
    if (store.ReadMetadata(folder.File("r.jpg"))) {
      ++accepted;
      std::vector<std::uint8_t> header;
      store.WriteExifHeader(header);
      EXPECT_GE(header.size(), 4u);
    }
  }
  // Without this the test would also pass if all rounds were rejected and WriteExifHeader never
  // ran on damaged data.
  EXPECT_GT(accepted, 0);
}

TEST(Metadata, TinyPictureWithExifGivesAValidJpeg) {
  test::TempFolder folder;
  TimgData store;
  ASSERT_TRUE(store.ReadMetadata(kData + "Canon_40D.jpg"));
  store.WriteExifJpeg(TBitmap32(1, 1, Color32(10, 200, 30)), 100, true, folder.File("one.jpg"));
  TBitmap32 back;
  ReadJpegFile(&back, folder.File("one.jpg"));
  EXPECT_EQ(back.Width(), 1);
  EXPECT_EQ(back.Height(), 1);
  // JPEG is lossy even at quality 100, so the colour is compared with a tolerance.
  EXPECT_NEAR(GreenOf(back.Pixel(0, 0)), 200, 6);
  TimgData again;
  ASSERT_TRUE(again.ReadMetadata(folder.File("one.jpg")));
  EXPECT_EQ(again.StoredWidth(), 1);
  EXPECT_EQ(again.StoredHeight(), 1);
}

TEST(Metadata, FailedEncodingLeavesTheHeader) {
  test::TempFolder folder;
  TimgData store;
  ASSERT_TRUE(store.ReadMetadata(kData + "Canon_40D.jpg"));
  // An empty bitmap cannot be encoded. The exception reaches the caller, but the file already
  // exists and holds the header without a picture, so code that catches the error has to deal with
  // that leftover file.
  EXPECT_THROW(store.WriteExifJpeg(TBitmap32(), 90, true, folder.File("e.jpg")), Error);
  Bytes header;
  // Fetched after the exception, so any change the failed call made to the stored sizes appears on
  // both sides of the comparison.
  store.WriteExifHeader(header);
  EXPECT_EQ(test::ReadBytes(folder.File("e.jpg")), header);
}

// A small TIFF: IFD0 with sizes and Orientation, an Exif IFD with the EXIF sizes.
Bytes TiffFile(bool big, bool loop) {
  test::TiffWriter w(big);
  w.Header(8);
  w.U16(4);
  w.Entry(0x0100, 3, 1, 300);
  w.Entry(0x0101, 4, 1, 200);
  w.Entry(0x0112, 3, 1, 8);
  // The Exif IFD starts at 62: 8 for the header, 2 for the count, 4 times 12 for the entries and 4
  // for the next-IFD offset. Adding an entry to IFD0 moves it by 12, and this value must follow.
  w.Entry(0x8769, 4, 1, 62);
  w.U32(0);
  w.U16(1);
  w.Entry(0xA002, 3, 1, 300);
  w.U32(0);
  Bytes bytes = w.Data();
  if (loop) bytes[8 + 2 + 3 * 12 + 8] = 8;  // the Exif pointer now leads back to IFD0
  if (loop && big) std::swap(bytes[8 + 2 + 3 * 12 + 8], bytes[8 + 2 + 3 * 12 + 11]);
  return bytes;
}

TEST(Metadata, ReadsTiffTags) {
  test::TempFolder folder;
  // The same bytes must be read under a lower-case, an upper-case and a camera raw extension.
  for (const char* name : {"p.tif", "p.TIFF", "p.nef"}) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(testing::Message() << name << (big ? " MM" : " II"));
      test::WriteBytes(folder.File(name), TiffFile(big, false));
      TimgData store;
      ASSERT_TRUE(store.ReadMetadata(folder.File(name)));
      EXPECT_EQ(Number(store, "Orientation"), 8u);
      EXPECT_EQ(Number(store, "ImageLength"), 200u);
      EXPECT_EQ(store.StoredWidth(), 300);
      EXPECT_EQ(store.StoredHeight(), 200);
      // A TIFF source supplies tags but no EXIF segment to copy, so the header written below is
      // only the start marker and the fixed APP0.
      EXPECT_FALSE(store.HasExifSegment());
      Bytes header;
      store.WriteExifHeader(header);
      EXPECT_EQ(header, Concat({kSoi, kFixedJfif}));
      // A sub-IFD leading back to IFD0 is passed over, IFD0 is read once.
      test::WriteBytes(folder.File("loop.tif"), TiffFile(big, true));
      ASSERT_TRUE(store.ReadMetadata(folder.File("loop.tif")));
      EXPECT_EQ(Number(store, "Orientation"), 8u);
      // The store already held an Orientation from the previous file, so a count of one also shows
      // that a new read replaces the old tags instead of adding to them.
      EXPECT_EQ(std::count_if(store.Tags().begin(), store.Tags().end(),
                              [](const exif::TTag& t) { return t.name == "Orientation"; }),
                1);
    }
  }
}

TEST(Metadata, TiffSourceWritesAValidJpeg) {
  test::TempFolder folder;
  test::WriteBytes(folder.File("p.tif"), TiffFile(false, false));
  TimgData store;
  ASSERT_TRUE(store.ReadMetadata(folder.File("p.tif")));
  const TBitmap32 picture = test::TwoBandPicture(30, 20);
  // The TIFF's tags do not reach the output: no EXIF segment is made from them, and the file is
  // the fixed header followed by the encoded picture.
  store.WriteExifJpeg(picture, 80, true, folder.File("out.jpg"));
  EXPECT_EQ(test::ReadBytes(folder.File("out.jpg")),
            Concat({kSoi, kFixedJfif, test::EncodedBody(picture, 80)}));
}

}  // namespace
}  // namespace sw
