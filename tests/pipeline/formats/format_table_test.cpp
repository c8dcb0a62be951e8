/*
 * Checks how a picture format is chosen: by extension, by the first bytes, by fuzz target name,
 * and for a path on disk. The first test walks the whole table and looks up each row again by its
 * own keys, so a new row is covered without a change here, provided that it has a seed corpus. The
 * others use fixed signatures, a PNG under wrong names, and paths that cannot be sniffed.
 */
#include "pipeline/formats/format_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <set>

#include "../jpeg_fixtures.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "test_folder.h"

namespace sw {
namespace {

const std::string kMarker = std::string(SHRINKWELL_TEST_DATA) + "/marker/marker.png";

TEST(FormatTable, RowsAreConsistent) {
  // Filled across the rows, so that an extension or target used by two rows is noticed at the
  // second insert.
  std::set<std::string> extensions, targets;
  for (const TPictureFormat& format : PictureFormats()) {
    SCOPED_TRACE(format.name);
    ASSERT_FALSE(format.extensions.empty());
    for (const std::string& ext : format.extensions) {
      // The x stands in for a file name, since the function takes the extension from a name.
      EXPECT_EQ(ext, UpperExtension("x" + ext));  // with dot, in capitals
      EXPECT_TRUE(extensions.insert(ext).second) << ext << " is in two rows";
      // Compares addresses, so lookups must return the table's own row and not a copy.
      EXPECT_EQ(FormatByExtension(ext), &format);
      EXPECT_TRUE(IsSupportedExtension(ext));
    }
    EXPECT_TRUE(targets.insert(format.fuzzTarget).second);
    EXPECT_EQ(FormatByFuzzTarget(format.fuzzTarget), &format);
    // The seed corpus of the row's fuzz target exists, and its files carry the signature.
    const std::filesystem::path corpus =
        std::filesystem::path(SHRINKWELL_FUZZ_CORPUS) / format.fuzzTarget;
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    // One match is enough, so a corpus may also hold files that lack the signature.
    int recognised = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      const test::Bytes bytes = test::ReadBytes(entry.path().string());
      if (FormatByContent(bytes.data(), bytes.size()) == &format) ++recognised;
    }
    EXPECT_GT(recognised, 0);
  }
  EXPECT_EQ(AllPictureExtensions().size(), extensions.size());
  EXPECT_EQ(FormatByExtension(".jpeg"), FormatByExtension(".JPG"));  // any case
  // These pin down exact matching: the dot is required, and .JPG2 must not match through its first
  // letters.
  for (const char* ext : {"", ".", ".XYZ", "JPG", ".JPG2", ".NEF"}) {
    EXPECT_EQ(FormatByExtension(ext), nullptr) << ext;
    EXPECT_FALSE(IsSupportedExtension(ext)) << ext;
  }
}

TEST(FormatTable, SignaturesChooseTheRow) {
  struct Case {
    std::string head;
    const char* format;  // nullptr: none
  };
  // Heads with zero bytes need an explicit length, or the string would end at the first zero. The
  // literals are split after \x18 because the f of ftyp would be read as another hex digit. Both
  // mif1 files have the same main brand, so the brand at the end must decide between HEIC/HEIF and
  // AVIF.
  const Case cases[] = {
      {"\xFF\xD8\xFF\xE0", "JPEG"},
      {"\x89PNG\r\n\x1A\n", "PNG"},
      {"BM", "Bitmap"},
      {std::string("II*\0", 4), "TIFF"},
      {std::string("MM\0*", 4), "TIFF"},
      {std::string("II+\0", 4), "TIFF"},
      {"8BPS", "Photoshop"},
      {"Paint Shop Pro Image File\n\x1A", "Paint Shop Pro"},
      {std::string("RIFF\x40\0\0\0WEBPVP8L", 16), "WebP"},
      {"GIF87a", "GIF"},
      {"GIF89a", "GIF"},
      {std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), "HEIC/HEIF"},
      {std::string("\0\0\0\x18" "ftypmif1\0\0\0\0mif1heic", 24), "HEIC/HEIF"},
      {std::string("\0\0\0\x1C" "ftypavif\0\0\0\0avifmif1miaf", 28), "AVIF"},
      {std::string("\0\0\0\x18" "ftypmif1\0\0\0\0mif1avif", 24), "AVIF"},
      {std::string("\0\0\0\x14" "ftypmp42\0\0\0\0mp42", 20), nullptr},  // a video
      {std::string("RIFF\x40\0\0\0WAVEfmt ", 16), nullptr},
      {"GIF89", nullptr},
      {"", nullptr},
      {"\xFF\xD8", nullptr},  // too short to tell
      {"\x89PNG", nullptr},
      {"hello", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const auto* head = reinterpret_cast<const std::uint8_t*>(c.head.data());
    const TPictureFormat* format = FormatByContent(head, c.head.size());
    if (c.format == nullptr) {
      EXPECT_EQ(format, nullptr);
    } else {
      ASSERT_NE(format, nullptr);
      EXPECT_STREQ(format->name, c.format);
    }
  }
}

TEST(FormatTable, APngNamedJpgLoads) {
  test::TempFolder folder;
  const test::Bytes png = test::ReadBytes(kMarker);
  // Covers extensions of other formats and one that no format has; the content must win in both
  // cases.
  for (const char* name : {"photo.jpg", "photo.JPEG", "photo.tif", "photo.unknown"}) {
    SCOPED_TRACE(name);
    test::WriteBytes(folder.File(name), png);
    TBitmap32 picture;
    TimgData store;
    const LoadResult result = LoadPicture(folder.File(name), false, picture, store);
    EXPECT_TRUE(result.known);
    EXPECT_EQ(result.format, "PNG");
    EXPECT_FALSE(result.hasExif);
    EXPECT_EQ(picture.Width(), 24);
    EXPECT_EQ(picture.Height(), 16);
    EXPECT_EQ(picture.Pixel(0, 0), 0xFFFF0000u);
    // Red at the left and lime at the right end of the top row also rule out a mirrored picture.
    EXPECT_EQ(picture.Pixel(23, 0), 0xFF00FF00u);
  }
}

TEST(FormatTable, FilesThatAreNoRegularFileAreNotOpenedToSniff) {
  // A FIFO would block a reader that opens it; the table falls back to the extension.
  test::TempFolder folder;
  const std::string fifo = folder.File("pipe.png");
  // Nothing ever writes to this pipe, so opening it for reading in the usual blocking way would
  // hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_STREQ(FormatOfFile(fifo)->name, "PNG");
  EXPECT_EQ(FormatOfFile(folder.File("pipe.xyz")), nullptr);
  EXPECT_STREQ(FormatOfFile(folder.File("missing.tif"))->name, "TIFF");
}

}  // namespace
}  // namespace sw
