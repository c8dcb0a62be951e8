/*
 * Checks the 32-bit picture class on pictures of a few pixels, small enough that each expected
 * pixel can be worked out by hand. Sizes come first, both the accepted ones and the refusals with
 * their exact wording, then turns, fills, the blending rule and drawing one picture onto another.
 * Each test builds its own pictures, so the tests share no state and can run in any order.
 */
#include "pipeline/bitmap32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/error.h"

namespace sw {
namespace {

// 3 x 2 picture whose pixels hold their own index: 0 1 2 / 3 4 5.
TBitmap32 Numbered() {
  TBitmap32 b(3, 2);
  for (int i = 0; i < 6; ++i) b.Bits()[i] = static_cast<TColor32>(i);
  return b;
}

// Reads the picture as one block of Width x Height values, so it relies on rows following each
// other without padding.
std::vector<TColor32> Pixels(const TBitmap32& b) {
  return {b.Bits(), b.Bits() + static_cast<std::size_t>(b.Width()) * b.Height()};
}

TEST(Bitmap32, NewAndResizedPicturesAreZero) {
  TBitmap32 b(4, 3, 0xFF112233);
  EXPECT_EQ(b.Pixel(3, 2), 0xFF112233u);
  // Growing from 4 x 3 to 5 x 5 must not keep the old fill: all 25 pixels are expected to be zero.
  b.SetSize(5, 5);
  EXPECT_EQ(Pixels(b), std::vector<TColor32>(25, 0));
  b.SetSize(0, 7);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
}

TEST(Bitmap32, RefusesSizesAboveTheCaps) {
  TBitmap32 b;
  EXPECT_THROW(b.SetSize(-1, 5), Error);
  EXPECT_THROW(b.SetSize(kMaxPictureSide + 1, 1), Error);
  // Both sides are within the side cap here, so only the pixel cap can refuse this size.
  EXPECT_THROW(b.SetSize(25000, 25000), Error);  // 625 megapixels
  EXPECT_TRUE(b.Empty());
}

// The refusal names the cap the picture breaks: a 30000 x 30000 picture meets the side cap
// but breaks the pixel cap.
TEST(Bitmap32, SizeProblemNamesTheCapBroken) {
  EXPECT_EQ(PictureSizeProblem(30000, 30000),
            "picture size 30000 x 30000 is not supported (900.0 megapixels; the limit is 400 "
            "megapixels)");
  // 20001 x 20000 is 400.02 megapixels; the text shows 400.1, as rounding to the nearest tenth
  // would give 400.0 and seem to meet the limit.
  EXPECT_EQ(PictureSizeProblem(20001, 20000),
            "picture size 20001 x 20000 is not supported (400.1 megapixels; the limit is 400 "
            "megapixels)");
  EXPECT_EQ(PictureSizeProblem(40000, 8),
            "picture size 40000 x 8 is not supported (the limit is 30000 pixels a side)");
  EXPECT_EQ(PictureSizeProblem(8, 30001),
            "picture size 8 x 30001 is not supported (the limit is 30000 pixels a side)");
  EXPECT_EQ(PictureSizeProblem(40000, 40000),
            "picture size 40000 x 40000 is not supported (the limit is 30000 pixels a side and "
            "400 megapixels)");
  EXPECT_EQ(PictureSizeProblem(0, 4), "picture size 0 x 4 is not supported");
  // The product of these sides does not fit in 64 bits, yet the refusal must still name both caps.
  EXPECT_EQ(PictureSizeProblem(INT64_MAX, INT64_MAX),
            "picture size 9223372036854775807 x 9223372036854775807 is not supported (the limit "
            "is 30000 pixels a side and 400 megapixels)");
  // Exactly 400 megapixels is still allowed, and an empty string means no problem.
  EXPECT_EQ(PictureSizeProblem(20000, 20000), "");
  TBitmap32 b;
  try {
    b.SetSize(30000, 30000);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Picture size 30000 x 30000 is not supported (900.0 megapixels; the limit is 400 "
              "megapixels)");
  }
}

TEST(Bitmap32, Turns) {
  struct Case {
    const char* name;
    void (TBitmap32::*turn)();
    int width, height;
    std::vector<TColor32> pixels;
  };
  // Clockwise by 90 degrees, each new row is an old column read from the bottom up: 3 0 / 4 1 / 5
  // 2.
  const Case cases[] = {
      {"90 clockwise", &TBitmap32::Rotate90, 2, 3, {3, 0, 4, 1, 5, 2}},
      {"180", &TBitmap32::Rotate180, 3, 2, {5, 4, 3, 2, 1, 0}},
      {"270 clockwise", &TBitmap32::Rotate270, 2, 3, {2, 5, 1, 4, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap32 b = Numbered();
    (b.*c.turn)();
    EXPECT_EQ(b.Width(), c.width);
    EXPECT_EQ(b.Height(), c.height);
    EXPECT_EQ(Pixels(b), c.pixels);
  }
  TBitmap32 b = Numbered();
  b.Rotate90();
  b.Rotate270();
  EXPECT_EQ(b, Numbered());
}

TEST(Bitmap32, FillRectIsClippedAndDoesNotBlend) {
  TBitmap32 b(4, 4, 0xFF0000FF);
  b.FillRectS(-2, 2, 10, 10, 0x00FF0000);  // fully transparent colour replaces, not blends
  EXPECT_EQ(b.Pixel(0, 1), 0xFF0000FFu);
  EXPECT_EQ(b.Pixel(0, 2), 0x00FF0000u);
  EXPECT_EQ(b.Pixel(3, 3), 0x00FF0000u);
  b.FillRectS(3, 0, 1, 4, 0);  // empty rectangle: nothing happens
  // Were the edges 3 and 1 swapped instead, columns 1 and 2 would be filled and this pixel would
  // change.
  EXPECT_EQ(b.Pixel(2, 0), 0xFF0000FFu);
}

TEST(Bitmap32, OverRule) {
  struct Case {
    TColor32 src, dst, expected;
  };
  // In the half red case alpha is 128 of 255, so red becomes 128 (0x80) and blue 255 x 127 / 255 =
  // 127 (0x7F).
  const Case cases[] = {
      {0xFF123456, 0xFFABCDEF, 0xFF123456},  // opaque source replaces
      {0x00123456, 0xFFABCDEF, 0xFFABCDEF},  // transparent source leaves the target
      {0x80FF0000, 0xFF0000FF, 0xFF80007F},  // half red over blue
      {0x80FFFFFF, 0x00000000, 0x80FFFFFF},  // over nothing keeps the colour
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.src << " over " << c.dst);
    EXPECT_EQ(BlendOver(c.src, c.dst), c.expected);
  }
}

TEST(Bitmap32, DrawOverAndCopyFromAreClipped) {
  TBitmap32 dst(3, 3, 0xFF000000);
  const TBitmap32 src(2, 2, 0xFFFFFFFF);
  // Only the source's lower left pixel lands inside, at (2, 0).
  dst.DrawOver(2, -1, src);
  EXPECT_EQ(dst.Pixel(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dst.Pixel(1, 0), 0xFF000000u);
  EXPECT_EQ(dst.Pixel(2, 1), 0xFF000000u);
  // Only (0, 2) is hit, and it takes the source value whole, alpha 0x01 included, where blending
  // would have left it opaque.
  dst.CopyFrom(-1, 2, TBitmap32(2, 2, 0x01020304));
  EXPECT_EQ(dst.Pixel(0, 2), 0x01020304u);
  EXPECT_EQ(dst.Pixel(1, 2), 0xFF000000u);
}

}  // namespace
}  // namespace sw
