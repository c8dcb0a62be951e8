#include "pipeline/formats/gif_reader.h"

#include <gtest/gtest.h>

#include "../reader_test_support.h"
#include "format_fixtures.h"
#include "base/error.h"

namespace sw {
namespace {

const std::string kDir = std::string(SHRINKWELL_TEST_DATA) + "/gif/";

TEST(GifReader, ReadsTheFirstFrame) {
  // Made with ImageMagick from tests/data/webp/marker.png; anim.gif's second frame is the
  // marker turned over, marker_interlaced.gif stores its rows in four passes.
  for (const char* file : {"marker.gif", "marker_interlaced.gif", "anim.gif"}) {
    SCOPED_TRACE(file);
    TBitmap32 picture;
    ReadGifFile(kDir + file, picture);
    EXPECT_TRUE(test::SamePixels(picture, test::MarkerPicture(24, 16)));
  }
}

TEST(GifReader, TransparencyAndTheScreenAroundTheFrame) {
  TBitmap32 picture;
  // alpha.gif: 16 x 8, left half red, right half the transparent colour.
  ReadGifFile(kDir + "alpha.gif", picture);
  ASSERT_EQ(picture.Width(), 16);
  EXPECT_EQ(picture.Pixel(3, 3), 0xFFFF0000u);
  EXPECT_EQ(AlphaOf(picture.Pixel(12, 3)), 0);
  // offset.gif: a red 6 x 4 frame at (10, 6) on a 24 x 16 screen.
  ReadGifFile(kDir + "offset.gif", picture);
  ASSERT_EQ(picture.Width(), 24);
  ASSERT_EQ(picture.Height(), 16);
  EXPECT_EQ(picture.Pixel(10, 6), 0xFFFF0000u);
  EXPECT_EQ(picture.Pixel(15, 9), 0xFFFF0000u);
  EXPECT_EQ(AlphaOf(picture.Pixel(9, 6)), 0);
  EXPECT_EQ(AlphaOf(picture.Pixel(16, 9)), 0);
  EXPECT_EQ(AlphaOf(picture.Pixel(10, 10)), 0);
}

// A GIF built by hand: screen size, a global table of two colours, then the given blocks.
test::Bytes Gif(int screenW, int screenH, const test::Bytes& blocks) {
  test::Bytes b = test::Bytes{'G', 'I', 'F', '8', '9', 'a'};
  test::PutLE(b, screenW, 2);
  test::PutLE(b, screenH, 2);
  test::Append(b, {0x80, 0, 0, 255, 0, 0, 0, 0, 255});  // red, blue
  test::Append(b, blocks);
  return b;
}

test::Bytes Frame(int left, int top, int w, int h, const test::Bytes& lzw) {
  test::Bytes b = {0x2C};
  for (int v : {left, top, w, h}) test::PutLE(b, v, 2);
  b.push_back(0);  // no local table, not interlaced
  test::Append(b, lzw);
  return b;
}

TEST(GifReader, RefusesDamagedFilesNamingThem) {
  const test::Bytes good = test::FileBytes(kDir + "marker.gif");
  // Code size 2; clear (4), index 0, end (5), packed as 3-bit codes: one red pixel.
  const test::Bytes onePixel = {2, 2, 0x44, 0x01, 0};
  struct Case {
    const char* what;
    test::Bytes bytes;
    const char* fault;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "not a GIF file"},
      {"signature", test::Bytes(20, 'G'), "not a GIF file"},
      {"screen only", test::Bytes(good.begin(), good.begin() + 20), "file truncated"},
      {"pixels cut", test::Bytes(good.begin(), good.end() - 12), "file truncated"},
      {"no frame", Gif(1, 1, {0x3B}), "no picture"},
      {"huge screen", Gif(65535, 65535, Frame(0, 0, 1, 1, onePixel)), "is not supported"},
      {"claims more pixels than the data holds",
       Gif(4000, 4000, Frame(0, 0, 4000, 4000, onePixel)), "file truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap32 picture(2, 2, 0xFF123456);
    try {
      ReadGifMemory(c.bytes.data(), c.bytes.size(), "x.gif", picture);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("\"x.gif\": ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
    EXPECT_EQ(picture, TBitmap32(2, 2, 0xFF123456));
  }
  // The hand-made file itself is fine: one red pixel on a 1 x 1 screen.
  const test::Bytes one = Gif(1, 1, Frame(0, 0, 1, 1, onePixel));
  TBitmap32 picture;
  ReadGifMemory(one.data(), one.size(), "x.gif", picture);
  EXPECT_EQ(picture.Pixel(0, 0), 0xFFFF0000u);
}

}  // namespace
}  // namespace sw
