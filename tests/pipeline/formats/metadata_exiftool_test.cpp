// Files written with retained EXIF data, checked by exiftool's validator: the output may
// carry no warning that its source did not already have.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "test_folder.h"
#include "../jpeg_fixtures.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/metadata_filter.h"
#include "pipeline/processing/compress.h"

namespace sw {
namespace {

// Ends in a slash because the tests append bare file names to it, and the same value serves as
// source path for both reading the store and running exiftool.
const std::string kData = std::string(SHRINKWELL_TEST_DATA) + "/jpeg/";
// The tests look for this exact path and skip when nothing is there, so an exiftool installed
// elsewhere is not picked up through PATH.
const char* const kExiftool = "/usr/bin/exiftool";

// Runs the command through the shell and returns its standard output. Error output comes along
// when the command itself says 2>&1. A pipe that cannot be opened gives an empty string, the same
// as a command that prints nothing, and the exit status is dropped, so callers have to judge by
// the text.
std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  // fgets stores at most 511 characters and a terminator, so a longer line arrives in pieces that
  // the append joins again. Each piece is appended as a C string, which makes this fit for text
  // but not for binary output.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

// Collects exiftool's warning lines as a set, so that repeats fold into one and two files can be
// compared whatever the order of their warnings. The file name stands in single quotes in the
// command; a path with an apostrophe would break it.
std::set<std::string> Warnings(const std::string& file) {
  const std::string report =
      RunCommand(std::string(kExiftool) + " -validate -warning -a -s '" + file + "' 2>&1");
  std::set<std::string> warnings;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    // A last line without a newline ends at the end of the report; start then becomes one past the
    // size and the loop stops.
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    // rfind with position 0 can match at the start of the line alone, so a line that mentions
    // "Warning" further on is not taken.
    if (line.rfind("Warning", 0) == 0) warnings.insert(line);
    start = end + 1;
  }
  return warnings;
}

// The top-left part of the picture, half as wide and half as high.
TBitmap32 HalfCrop(const TBitmap32& picture) {
  // Integer division gives 0 for a side of one pixel, and the maximum lifts that to 1. A side of 5
  // becomes 2.
  TBitmap32 half(std::max(1, picture.Width() / 2), std::max(1, picture.Height() / 2));
  half.CopyFrom(0, 0, picture);
  return half;
}

// Takes each source through reading, halving and writing, then holds the output against the
// source. The crop matters: since the written picture has another size, a thumbnail or width tag
// merely copied from the source would fail the checks at the end.
TEST(MetadataExiftool, RetainedExifValidatesLikeItsSource) {
  if (!std::filesystem::exists(kExiftool)) GTEST_SKIP() << "exiftool is not installed";
  // The harness sees warnings at all: this source has four.
  ASSERT_EQ(Warnings(kData + "Nikon_D70.jpg").size(), 4u);
  test::TempFolder folder;
  for (const char* name : {"Canon_40D.jpg", "Fujifilm_FinePix_E500.jpg", "Nikon_D70.jpg",
                           "iptc.jpg", "hopper_orientation_6.jpg", "pil_sample_cmyk.jpg"}) {
    SCOPED_TRACE(name);
    const std::string source = kData + name;
    TimgData store;
    ASSERT_TRUE(store.ReadMetadata(source));
    TBitmap32 picture;
    ReadJpegFile(&picture, source);
    const TBitmap32 half = HalfCrop(picture);
    const std::string output = folder.File(name);
    // As a conversion does: the thumbnail is made anew from the written picture.
    store.RenewThumbnail(half);
    // Comes after RenewThumbnail, since the file gets whatever thumbnail the store holds at this
    // moment.
    store.WriteExifJpeg(half, 85, true, output);

    // The comparison goes one way: a warning that vanished in the output is fine, one that the
    // source did not give is an error.
    const std::set<std::string> before = Warnings(source);
    for (const std::string& warning : Warnings(output)) {
      EXPECT_TRUE(before.count(warning) == 1) << "new: " << warning;
    }
    // XMP (titles, rights, editing history) travels with the rest.
    const std::string xmp = std::string(kExiftool) + " -XMP:all -s -s '";
    // Compares the printed values of both files. A source without XMP prints nothing, so its
    // output must print nothing either.
    EXPECT_EQ(RunCommand(xmp + output + "'"), RunCommand(xmp + source + "'"));
    if (store.HasThumbnail()) {
      // The first exiftool extracts the thumbnail's bytes and the second reads them from standard
      // input, so the size comes from the thumbnail image itself and not from a tag describing it.
      // The binary data stays inside the shell pipe and never passes through RunCommand's text
      // buffer.
      const std::string size =
          RunCommand(std::string(kExiftool) + " -b -ThumbnailImage '" + output + "' | " +
                     kExiftool + " -s3 -ImageSize -");
      // The written picture's proportions, never larger than it or than kThumbnailSide.
      const double scale =
          std::min(1.0, static_cast<double>(kThumbnailSide) / std::max(half.Width(), half.Height()));
      // Adding 0.5 before the cast rounds to the nearest pixel: 119.6 becomes 120 and 119.4
      // becomes 119.
      const int w = static_cast<int>(half.Width() * scale + 0.5);
      const int h = static_cast<int>(half.Height() * scale + 0.5);
      // The newline belongs to the expected text because RunCommand returns exiftool's output
      // untrimmed.
      EXPECT_EQ(size, std::to_string(w) + "x" + std::to_string(h) + "\n");
    }
    // A store that reports no width has nothing to compare; where it reports one, the written tag
    // must give the cropped picture's width.
    if (store.StoredWidth() > 0) {
      const std::string width =
          RunCommand(std::string(kExiftool) + " -s3 -ExifImageWidth '" + output + "'");
      EXPECT_EQ(width, std::to_string(half.Width()) + "\n");
    }
  }
}

// "Group:Name" of every EXIF, IPTC, XMP, Photoshop, maker-note and comment tag exiftool
// finds in the file.
std::set<std::string> TagNames(const std::string& file) {
  // With these options exiftool prints lines like "[IFD0] Make : Acme", including tags that occur
  // more than once.
  const std::string report =
      RunCommand(std::string(kExiftool) + " -a -G1 -s -EXIF:all -IPTC:all -XMP:all " +
                 "-Photoshop:all -MakerNotes:all -File:Comment '" + file + "' 2>&1");
  // Being a set, it shows a tag that occurs twice in one group as a single name.
  std::set<std::string> names;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    // For "[IFD0] Make : Acme" the bracket closes at 5, the four characters from 1 give "IFD0",
    // and the next word gives "Make", which makes "IFD0:Make".
    const std::size_t close = line.find(']');
    if (line.rfind('[', 0) == 0 && close != std::string::npos) {
      const std::size_t nameStart = line.find_first_not_of(' ', close + 1);
      const std::size_t nameEnd = line.find(' ', nameStart);
      names.insert(line.substr(1, close - 1) + ":" + line.substr(nameStart, nameEnd - nameStart));
    } else if (!line.empty()) {
      // Lines without a group, such as error messages merged in by 2>&1, become entries of their
      // own. They then break the comparison of sets and show their text instead of being lost.
      names.insert("unexpected: " + line);
    }
    start = end + 1;
  }
  return names;
}

// A small photo as a camera and an editor leave it: exiftool writes location, serial numbers,
// owner and a thumbnail beside author, copyright, credit and caption in EXIF, IPTC and XMP.
void WritePrivacyFixture(test::TempFolder& folder, const std::string& name) {
  // Both pictures must be on disk before the command runs: exiftool edits the first in place and
  // reads the second as the thumbnail. They share the proportions 4:3.
  WriteJpegFile(test::TwoBandPicture(64, 48), folder.File(name), 90);
  WriteJpegFile(test::TwoBandPicture(16, 12), folder.File("thumb.jpg"), 80);
  // The width and height tags repeat the real 64 x 48. The value "new" for IPTCDigest lets
  // exiftool compute the digest from the IPTC data.
  const std::string command =
      std::string(kExiftool) + " -q -overwrite_original -EXIF:Make=Acme '-EXIF:Model=Acme One'"
      " '-EXIF:Artist=Ann Author' '-EXIF:Copyright=(c) Ann' '-EXIF:ImageDescription=A red field'"
      " -EXIF:ExposureTime=0.01 -EXIF:SerialNumber=BODY123 -EXIF:LensSerialNumber=LENS456"
      " '-EXIF:OwnerName=Owen Owner' -EXIF:GPSLatitude=48.5 -EXIF:GPSLatitudeRef=N"
      " -EXIF:GPSLongitude=9.1 -EXIF:GPSLongitudeRef=E -EXIF:XResolution=72"
      " -EXIF:YResolution=72 -EXIF:ResolutionUnit=inches -EXIF:YCbCrPositioning=centered"
      " -EXIF:ExifImageWidth=64 -EXIF:ExifImageHeight=48 '-ThumbnailImage<=" +
      folder.File("thumb.jpg") +
      "' '-IPTC:By-line=Ann Author' '-IPTC:Credit=Ann Agency' '-IPTC:CopyrightNotice=(c) Ann'"
      " -IPTC:Caption-Abstract=Red -IPTC:City=Tuebingen -IPTC:Keywords=red"
      " -Photoshop:IPTCDigest=new '-XMP-dc:Creator=Ann Author' '-XMP-dc:Rights=(c) Ann'"
      " '-XMP-dc:Title=Red title' -XMP-exif:GPSLatitude=48.5 -XMP-exif:GPSLongitude=9.1"
      " -XMP-aux:SerialNumber=BODY123 -XMP-exifEX:SerialNumber=BODY123"
      " -XMP-exifEX:LensSerialNumber=LENS456 '-XMP-exifEX:OwnerName=Owen Owner'"
      " -XMP-photoshop:City=Tuebingen '-Comment=a comment' '" + folder.File(name) + "'";
  // The output is ignored here; a command that failed shows up when the test compares the
  // fixture's tags with its full list.
  RunCommand(command);
}

// Takes the names by value, so the caller's set stays whole. A name that is not in the set fails
// the test, which keeps the lists of removed tags from holding misspelt or outdated entries.
std::set<std::string> Without(std::set<std::string> names, const std::set<std::string>& gone) {
  for (const std::string& name : gone) EXPECT_EQ(names.erase(name), 1u) << name;
  return names;
}

// Filters one fixture by each of the four choices and compares the exact set of tags that is left,
// so both a tag too many and a tag too few fail. The raw bytes and exiftool's warnings are checked
// as well.
TEST(MetadataExiftool, EachMetadataChoiceGivesExactlyItsTags) {
  if (!std::filesystem::exists(kExiftool)) GTEST_SKIP() << "exiftool is not installed";
  test::TempFolder folder;
  WritePrivacyFixture(folder, "source.jpg");
  // Contains more than the fixture command sets: exiftool adds tags such as ExifVersion,
  // GPSVersionID, XMPToolkit and ApplicationRecordVersion by itself.
  const std::set<std::string> all = {
      "IFD0:ImageDescription", "IFD0:Make", "IFD0:Model", "IFD0:XResolution",
      "IFD0:YResolution", "IFD0:ResolutionUnit", "IFD0:Artist", "IFD0:YCbCrPositioning",
      "IFD0:Copyright", "ExifIFD:ExposureTime", "ExifIFD:ExifVersion",
      "ExifIFD:ComponentsConfiguration", "ExifIFD:FlashpixVersion", "ExifIFD:ColorSpace",
      "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight", "ExifIFD:OwnerName",
      "ExifIFD:SerialNumber", "ExifIFD:LensSerialNumber", "GPS:GPSVersionID",
      "GPS:GPSLatitudeRef", "GPS:GPSLatitude", "GPS:GPSLongitudeRef", "GPS:GPSLongitude",
      "IFD1:Compression", "IFD1:XResolution", "IFD1:YResolution", "IFD1:ResolutionUnit",
      "IFD1:ThumbnailOffset", "IFD1:ThumbnailLength", "IFD1:ThumbnailImage", "IPTC:Keywords",
      "IPTC:By-line", "IPTC:City", "IPTC:Credit", "IPTC:CopyrightNotice",
      "IPTC:Caption-Abstract", "IPTC:ApplicationRecordVersion", "Photoshop:IPTCDigest",
      "XMP-x:XMPToolkit", "XMP-aux:SerialNumber", "XMP-dc:Creator", "XMP-dc:Rights",
      "XMP-dc:Title", "XMP-exif:GPSLatitude", "XMP-exif:GPSLongitude", "XMP-exifEX:SerialNumber",
      "XMP-exifEX:OwnerName", "XMP-exifEX:LensSerialNumber", "XMP-photoshop:City",
      "File:Comment"};
  // The fixture is what the table below assumes.
  ASSERT_EQ(TagNames(folder.File("source.jpg")), all);
  // More goes than places: serial numbers, the owner and the thumbnail's whole directory too. The
  // IPTC digest goes because it was computed over records that still included the city.
  const std::set<std::string> noLocation = Without(
      all, {"ExifIFD:OwnerName", "ExifIFD:SerialNumber", "ExifIFD:LensSerialNumber",
            "GPS:GPSVersionID", "GPS:GPSLatitudeRef", "GPS:GPSLatitude", "GPS:GPSLongitudeRef",
            "GPS:GPSLongitude", "IFD1:Compression", "IFD1:XResolution", "IFD1:YResolution",
            "IFD1:ResolutionUnit", "IFD1:ThumbnailOffset", "IFD1:ThumbnailLength",
            "IFD1:ThumbnailImage", "IPTC:City", "Photoshop:IPTCDigest", "XMP-aux:SerialNumber",
            "XMP-exif:GPSLatitude", "XMP-exif:GPSLongitude", "XMP-exifEX:SerialNumber",
            "XMP-exifEX:OwnerName", "XMP-exifEX:LensSerialNumber", "XMP-photoshop:City"});
  // Listed outright, as little remains. Resolution and YCbCrPositioning stay although they say
  // nothing about the author. The IPTC caption stays as well, while the EXIF description and the
  // XMP title go.
  const std::set<std::string> author = {
      "IFD0:XResolution", "IFD0:YResolution", "IFD0:ResolutionUnit", "IFD0:Artist",
      "IFD0:YCbCrPositioning", "IFD0:Copyright", "IPTC:By-line", "IPTC:Credit",
      "IPTC:CopyrightNotice", "IPTC:Caption-Abstract", "IPTC:ApplicationRecordVersion",
      "XMP-dc:Creator", "XMP-dc:Rights"};
  // The two checks complement each other: tags is what exiftool can list, goneText catches values
  // whose bytes are still in the file although no tag leads to them.
  struct Case {
    MetadataKeep keep;
    std::set<std::string> tags;
    std::vector<const char*> goneText;  // may not stand anywhere in the file
  };
  // "Exif" in the last row is the identifier at the start of an EXIF segment, so even a segment
  // without tags would be found.
  const Case cases[] = {
      {MetadataKeep::All, all, {}},
      {MetadataKeep::NoLocation, noLocation, {"BODY123", "LENS456", "Owen Owner", "Tuebingen"}},
      {MetadataKeep::Author, author,
       {"BODY123", "LENS456", "Owen Owner", "Tuebingen", "Acme", "Red title", "a comment"}},
      {MetadataKeep::None, {}, {"Ann", "Acme", "a comment", "Exif"}},
  };
  const std::set<std::string> sourceWarnings = Warnings(folder.File("source.jpg"));
  TBitmap32 picture;
  ReadJpegFile(&picture, folder.File("source.jpg"));
  for (const Case& c : cases) {
    const std::string name(MetadataKeepName(c.keep));
    SCOPED_TRACE(name);
    TimgData store;
    // Read anew for each choice, because the filter changes the store in place.
    ASSERT_TRUE(store.ReadMetadata(folder.File("source.jpg")));
    // As a job does: filter, then compress with what is left.
    const bool hasMetadata = FilterMetadata(store, c.keep, true);
    CompressOptions options;
    options.limit = {false, 0, 85};
    const CompressResult result = CompressPicture(HalfCrop(picture), store, hasMetadata, options);
    // The author case must come out as "author.jpg", which is read once more after the loop.
    const std::string output = folder.File(name + ".jpg");
    test::WriteBytes(output, result.bytes);
    EXPECT_EQ(TagNames(output), c.tags);
    for (const std::string& warning : Warnings(output)) {
      EXPECT_TRUE(sourceWarnings.count(warning) == 1) << "new: " << warning;
    }
    const std::string bytes(result.bytes.begin(), result.bytes.end());
    for (const char* text : c.goneText) EXPECT_EQ(bytes.find(text), std::string::npos) << text;
  }
  // What the author choice keeps reads back as it was written.
  const std::string values =
      RunCommand(std::string(kExiftool) + " -s -s -Artist -Copyright -By-line -Credit " +
                 "-CopyrightNotice -Caption-Abstract -XMP-dc:Creator -XMP-dc:Rights '" +
                 folder.File("author.jpg") + "'");
  // exiftool prints the values in the order in which the command asks for them, so the expected
  // text follows that order.
  EXPECT_EQ(values,
            "Artist: Ann Author\nCopyright: (c) Ann\nBy-line: Ann Author\nCredit: Ann Agency\n"
            "CopyrightNotice: (c) Ann\nCaption-Abstract: Red\nCreator: Ann Author\n"
            "Rights: (c) Ann\n");
}

// The EXIF and XMP tags exiftool reads from a file, with their groups; the thumbnail's offset
// counts from the start of the file and so depends on the container.
std::string Tags(const std::string& file) {
  // Returns whole lines with their values, unlike TagNames, so two files compare equal only if the
  // contents of their tags agree too.
  return RunCommand(std::string(kExiftool) +
                    " -s -G1 -a -EXIF:all -XMP:all -x ThumbnailOffset '" + file + "' 2>&1");
}

// WebP and AVIF files carry the tags of our JPEG of the same photo: orientation 1, the
// written size, the renewed thumbnail, XMP as it was.
TEST(MetadataExiftool, WebpAndAvifCarryTheTagsOfOurJpeg) {
  if (!std::filesystem::exists(kExiftool)) GTEST_SKIP() << "exiftool is not installed";
  test::TempFolder folder;
  for (const char* name : {"Nikon_D70.jpg", "Canon_40D.jpg", "hopper_orientation_6.jpg"}) {
    SCOPED_TRACE(name);
    TimgData store;
    TBitmap32 picture;
    const LoadResult loaded = LoadPicture(kData + name, false, picture, store);
    ASSERT_TRUE(loaded.hasExif);
    const TBitmap32 half = HalfCrop(picture);
    std::string jpegTags;
    // JPEG has to come first: its tags are the reference that the two other formats are compared
    // with.
    for (const OutputFormat format : {OutputFormat::Jpeg, OutputFormat::Webp, OutputFormat::Avif}) {
      SCOPED_TRACE(OutputFormatName(format));
      // Each format starts from its own copy, so nothing a run does to the metadata can reach the
      // next one.
      TimgData metadata = store;
      CompressOptions options;
      options.format = format;
      options.limit = {false, 0, 80};
      const CompressResult result = CompressPicture(half, metadata, true, options);
      const std::string output = folder.File(std::string("out") + OutputExtension(format));
      folder.Write(std::string("out") + OutputExtension(format),
                   std::string(result.bytes.begin(), result.bytes.end()));
      const std::string tags = Tags(output);
      // Without this check, outputs that carry no tags at all would compare equal and pass.
      EXPECT_NE(tags.find("[IFD0]"), std::string::npos) << tags;
      if (format == OutputFormat::Jpeg) {
        jpegTags = tags;
        // The option -n prints the number instead of a phrase. The other formats need no such
        // check, as their tags must equal these.
        EXPECT_EQ(RunCommand(std::string(kExiftool) + " -s3 -n -IFD0:Orientation '" + output + "'"),
                  "1\n");
      } else {
        EXPECT_EQ(tags, jpegTags);
      }
    }
  }
}

}  // namespace
}  // namespace sw
