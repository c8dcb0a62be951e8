/*
 * Checks the WebP reader from files on disk and from bytes in memory. Decoded fixtures are
 * compared with a known marker or with single pixels. The orientation test reads one file twice,
 * first through the reader alone and then through LoadPicture, to pin down which of them turns the
 * picture. Damaged input must raise an Error and leave the target picture as it was.
 */
#include "pipeline/formats/webp_reader.h"

#include <gtest/gtest.h>

#include "../reader_test_support.h"
#include "format_fixtures.h"
#include "base/error.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "test_folder.h"

namespace sw {
namespace {

const std::string kDir = std::string(SHRINKWELL_TEST_DATA) + "/webp/";

TEST(WebpReader, ReadsEachKind) {
  struct Case {
    const char* file;
    int tolerance;  // lossy coding moves colours a little
  };
  // marker.webp is lossy, marker_lossless.webp lossless; anim.webp shows the marker first,
  // then the marker turned over.
  const Case cases[] = {{"marker.webp", 24}, {"marker_lossless.webp", 0}, {"anim.webp", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TBitmap32 picture;
    ReadWebpFile(kDir + c.file, picture);
    // The sizes are asserted, so a wrong one ends the test before any pixel is looked at.
    ASSERT_EQ(picture.Width(), 24);
    ASSERT_EQ(picture.Height(), 16);
    EXPECT_TRUE(test::ShowsQuadrants(picture, test::ShownWithOrientation(1), c.tolerance));
  }
}

TEST(WebpReader, KeepsAlpha) {
  // 16 x 8, lossless: the left half opaque red, the right half fully transparent.
  TBitmap32 picture;
  ReadWebpFile(kDir + "alpha.webp", picture);
  ASSERT_EQ(picture.Width(), 16);
  ASSERT_EQ(picture.Height(), 8);
  EXPECT_EQ(picture.Pixel(2, 2), 0xFFFF0000u);
  // Only alpha is checked here, so the colour beneath a fully transparent pixel is left open.
  EXPECT_EQ(AlphaOf(picture.Pixel(12, 5)), 0);
}

TEST(WebpReader, HandsOverExifAndTurnsUprightOnLoading) {
  // orient6.webp: the lossless marker with an EXIF chunk saying "turn 90 degrees clockwise".
  TBitmap32 raw;
  TEmbeddedData embedded;
  ReadWebpFile(kDir + "orient6.webp", raw, &embedded);
  EXPECT_EQ(raw.Width(), 24);
  // Eight bytes are a whole TIFF header; the check also keeps begin() + 4 below in range.
  ASSERT_GE(embedded.exif.size(), 8u);
  // The block starts at the TIFF header, with no "Exif\0\0" in front. The explicit length 4 keeps
  // the zero byte in the expected string.
  EXPECT_EQ(test::AsString(test::Bytes(embedded.exif.begin(), embedded.exif.begin() + 4)),
            std::string("MM\0*", 4));
  EXPECT_FALSE(embedded.orientationApplied);

  TBitmap32 picture;
  TimgData store;
  const LoadResult result = LoadPicture(kDir + "orient6.webp", false, picture, store);
  EXPECT_TRUE(result.known);
  EXPECT_TRUE(result.hasExif);
  // A quarter turn swaps the sides: 24 x 16 becomes 16 x 24.
  ASSERT_EQ(picture.Width(), 16);
  ASSERT_EQ(picture.Height(), 24);
  EXPECT_TRUE(test::ShowsQuadrants(picture, test::ShownWithOrientation(6), 0));
  std::uint32_t orientation = 0;
  EXPECT_TRUE(store.TagNumber(store.FindTag("Orientation"), orientation));
  EXPECT_EQ(orientation, 1u);  // the kept EXIF must not turn the result again
}

TEST(WebpReader, RefusesDamagedFilesNamingThem) {
  const test::Bytes good = test::FileBytes(kDir + "marker.webp");
  struct Case {
    const char* what;
    test::Bytes bytes;
    const char* fault;
  };
  test::Bytes badSignature = good;
  // Byte 8 starts the "WEBP" mark, so the RIFF tag before it stays intact.
  badSignature[8] = 'X';
  // A lossless header claiming 16000 x 16000 pixels (a gigabyte once decoded) in 40 bytes.
  test::Bytes bomb = {'R', 'I', 'F', 'F', 32, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L',
                      20, 0, 0, 0, 0x2F};
  // Each side is stored less one in 14 bits, width lowest: 15999 | 15999 << 14. The loop below
  // appends it low byte first.
  const std::uint32_t sides = (16000 - 1) | (16000 - 1) << 14;
  for (int shift = 0; shift < 32; shift += 8) bomb.push_back(static_cast<std::uint8_t>(sides >> shift));
  bomb.resize(40, 0);
  const std::vector<Case> cases = {
      {"16000 x 16000 in 40 bytes", bomb, "cannot fit the file"},
      {"empty", {}, "not a WebP file"},
      {"header only", test::Bytes(good.begin(), good.begin() + 20), "file truncated"},
      {"half", test::Bytes(good.begin(), good.begin() + good.size() / 2), "file truncated"},
      {"signature", badSignature, "not a WebP file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled beforehand so that the comparison after the catch shows whether a failed read touched
    // it.
    TBitmap32 picture(2, 2, 0xFF123456);
    try {
      ReadWebpMemory(c.bytes.data(), c.bytes.size(), "x.webp", picture);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("\"x.webp\": ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
    EXPECT_EQ(picture, TBitmap32(2, 2, 0xFF123456));
  }
}

}  // namespace
}  // namespace sw
