/*
 * Checks that ReadPictureHeader reports a picture's declared size, format, file length and
 * progressive flag. One test walks the fuzz corpus of each listed format and holds the header
 * against what the full reader decoded. The other writes hand-built headers to a temporary folder
 * and expects exact values, with the Be and Le helpers building the multi-byte fields high byte
 * first or low byte first.
 */
#include "pipeline/formats/picture_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pipeline/formats/embedded_data.h"
#include "pipeline/formats/format_table.h"
#include "test_folder.h"

namespace sw {
namespace {

// Every seed of every reader that decodes: the header declares the size the reader gives
// (or its sides swapped, for a TIFF turned by its Orientation tag), read without decoding.
TEST(PictureHeader, DeclaresTheSizeTheReaderGives) {
  for (const TPictureFormat& format : PictureFormats()) {
    SCOPED_TRACE(format.name);
    ASSERT_NE(format.readHeader, nullptr);
    const std::filesystem::path corpus =
        std::filesystem::path(SHRINKWELL_FUZZ_CORPUS) / format.fuzzTarget;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      const std::string file = entry.path().string();
      SCOPED_TRACE(file);
      TBitmap32 picture;
      TEmbeddedData embedded;
      try {
        format.readFile(file, picture, &embedded);
      } catch (const std::exception&) {
        continue;  // seeds of damaged files
      }
      const TPictureHeader header = ReadPictureHeader(file);
      // The comparison is by address, so it needs header.format to point into the same table that
      // PictureFormats() hands out.
      if (header.format != &format) continue;  // a seed of another format's signature
      EXPECT_EQ(header.fileBytes, std::filesystem::file_size(entry.path()));
      const bool same = header.width == picture.Width() && header.height == picture.Height();
      const bool swapped = header.width == picture.Height() && header.height == picture.Width();
      EXPECT_TRUE(same || swapped) << header.width << " x " << header.height << " against "
                                   << picture.Width() << " x " << picture.Height();
      ++compared;
    }
    // Without this, a folder whose seeds all fail to decode or belong to other formats would pass
    // with nothing compared.
    EXPECT_GT(compared, 0);
  }
}

// The braces build a string of exactly four characters, zero bytes included: Be32(40000) is 00 00
// 9C 40.
std::string Be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string Be16(std::uint32_t v) {
  return {char(v >> 8), char(v)};
}
std::string Be64(std::uint64_t v) {
  return Be32(std::uint32_t(v >> 32)) + Be32(std::uint32_t(v));
}
std::string Le16(std::uint32_t v) {
  return {char(v), char(v >> 8)};
}
std::string Le32(std::uint32_t v) {
  return Le16(v) + Le16(v >> 16);
}

// Headers alone, of sizes no reader would accept: the declared size comes out unchecked,
// from the places each format keeps it; a header that is not where it belongs gives none.
TEST(PictureHeader, ReadsDeclaredSizesFromHeadersAlone) {
  test::TempFolder folder;
  // The explicit length 14 keeps the zero bytes of the literal. After the start marker comes an
  // APP1 segment of length 4 to step over, then a fill byte FF before the FF C2 marker of a
  // progressive frame. Height stands before width there: 9C40 is 40000, 7530 is 30000.
  const std::string jpegSof =
      std::string("\xFF\xD8\xFF\xE1\x00\x04\x00\x00\xFF\xFF\xC2\x00\x11\x08", 14) +
      "\x9C\x40\x75\x30" + std::string(12, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    std::int64_t width, height;
    bool progressive;
  };
  // cut.jpg announces a segment of 4096 bytes but ends at once, so no size is found. The height
  // FFFFFFF6 in a.bmp is -10, a top-down picture, and must come out as 10; core.bmp has the
  // 12-byte header with 16-bit sides. big.tif keeps its height as a 16-bit value at the front of
  // an 8-byte field. nolength.tif has a width tag but no height tag, and then both sides must be
  // 0.
  const Case cases[] = {
      {"a.jpg", jpegSof, 30000, 40000, true},
      {"cut.jpg", std::string("\xFF\xD8\xFF\xE1\x10\x00", 6), 0, 0, false},
      {"a.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + Be32(40000) + Be32(7), 40000,
       7, false},
      {"a.bmp", "BM" + std::string(12, '\0') + Le32(40) + Le32(50000) + Le32(0xFFFFFFF6), 50000, 10,
       false},
      {"core.bmp",
       "BM" + std::string(12, '\0') + Le32(12) + Le16(640) + Le16(480) + Le16(1) + Le16(24), 640,
       480, false},
      {"a.psd",
       "8BPS" + Be16(1) + std::string(6, '\0') + Be16(3) + Be32(70000) + Be32(80000) +
           std::string(4, '\0'),
       80000, 70000, false},
      {"a.gif", std::string("GIF89a") + Le16(65535) + Le16(2) + std::string(4, '\0'), 65535, 2,
       false},
      {"a.tif",
       std::string("II*\0", 4) + Le32(8) + Le16(2) + Le16(256) + Le16(4) + Le32(1) + Le32(100000) +
           Le16(257) + Le16(3) + Le32(1) + Le32(3) + Le32(0),
       100000, 3, false},
      {"big.tif",
       "MM" + Be16(43) + Be16(8) + Be16(0) + Be64(16) + Be64(2) + Be16(256) + Be16(16) + Be64(1) +
           Be64(70000) + Be16(257) + Be16(3) + Be64(1) + Be16(5) + std::string(6, '\0') + Be64(0),
       70000, 5, false},
      {"nolength.tif",
       "MM" + Be16(43) + Be16(8) + Be16(0) + Be64(16) + Be64(1) + Be16(256) + Be16(16) + Be64(1) +
           Be64(70000) + Be64(0),
       0, 0, false},
      {"a.pspimage",
       std::string("Paint Shop Pro Image File\n\x1A", 27) + std::string(5, '\0') + Le16(5) +
           Le16(0) + "~BK" + std::string(1, '\0') + Le16(0) + Le32(60) + Le32(60) + Le32(31000) +
           Le32(200) + std::string(40, '\0'),
       31000, 200, false},
      {"b.txt", "neither header nor extension", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write(c.name, c.bytes);
    const TPictureHeader header = ReadPictureHeader(folder.File(c.name));
    // The file length is expected even where no size is found, as for b.txt and cut.jpg.
    EXPECT_EQ(header.fileBytes, c.bytes.size());
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.progressive, c.progressive);
  }
  EXPECT_EQ(ReadPictureHeader(folder.File("a.png")).format->name, std::string("PNG"));
  EXPECT_EQ(ReadPictureHeader(folder.File("b.txt")).format, nullptr);
  // A missing file and a folder both give a null format; an exception here would fail the test.
  EXPECT_EQ(ReadPictureHeader(folder.File("missing.png")).format, nullptr);
  EXPECT_EQ(ReadPictureHeader(folder.Path()).format, nullptr);
}

}  // namespace
}  // namespace sw
