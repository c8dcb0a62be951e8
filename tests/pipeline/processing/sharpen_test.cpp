/*
 * Checks the sharpening step and the helpers it is tested with: clamping to a byte, copying a
 * picture and the 3 x 3 convolution. Expected values are worked out by hand from integer
 * arithmetic, so the tests pin down truncation and clamping exactly, not within a tolerance. Noise
 * pictures cover the structural rules: borders and alpha stay as they are, and source and target
 * may be the same picture.
 */
#include "pipeline/processing/sharpen.h"

#include <gtest/gtest.h>

#include <random>

#include "base/error.h"

namespace sw {
namespace {

TBitmap32 Grey(int width, int height, std::uint8_t value) {
  return TBitmap32(width, height, Color32(value, value, value));
}

TBitmap32 Noise(int width, int height, unsigned seed) {
  TBitmap32 b(width, height);
  std::mt19937 rng(seed);
  for (int i = 0; i < width * height; ++i) b.Bits()[i] = static_cast<TColor32>(rng());
  return b;
}

TEST(ClampToByte, LimitsToByteRange) {
  EXPECT_EQ(ClampToByte(-1), 0);
  EXPECT_EQ(ClampToByte(0), 0);
  EXPECT_EQ(ClampToByte(128), 128);
  EXPECT_EQ(ClampToByte(255), 255);
  EXPECT_EQ(ClampToByte(447), 255);
}

TEST(CopyPicture, CopiesSizeAndPixels) {
  const TBitmap32 source = Noise(5, 3, 1);
  TBitmap32 target(9, 9, 0xFFFFFFFF);
  CopyPicture(target, source, false);
  EXPECT_EQ(target, source);
  // With source and target the same object, the copy must not clear or resize the picture before
  // reading it.
  CopyPicture(target, target, true);
  EXPECT_EQ(target, source);
}

TEST(Convolve3x3, KeepsBorderAndAlphaAndTruncates) {
  TBitmap32 b = Noise(6, 5, 2);
  const TBitmap32 before = b;
  // The nine weights go row by row, so the fifth belongs to the pixel itself; the divisor follows.
  Convolve3x3({0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, b);
  EXPECT_EQ(b, before);  // identity kernel

  // Kernel -1 in the middle, divisor 2: -v / 2 truncates toward zero, then clamps to 0;
  // +3 / 2 on the other hand gives 1.
  TBitmap32 c(3, 3, Color32(3, 3, 3, 77));
  Convolve3x3({0, 0, 0, 0, -1, 0, 0, 0, 0}, 2, c);
  EXPECT_EQ(c.Pixel(1, 1), Color32(0, 0, 0, 77));
  TBitmap32 d(3, 3, Color32(3, 3, 3, 77));
  Convolve3x3({0, 0, 0, 0, 1, 0, 0, 0, 0}, 2, d);
  EXPECT_EQ(d.Pixel(1, 1), Color32(1, 1, 1, 77));
  // A 3 x 3 picture has a single inner pixel. The corner keeps 3 while the centre becomes 1, so
  // the border is copied and not divided.
  EXPECT_EQ(d.Pixel(0, 0), Color32(3, 3, 3, 77));
}

TEST(Convolve3x3, DivisionTruncatesTowardZero) {
  // 7 / 4 and 5 / 4 give 1; with a negative divisor, -5 / -4 gives 1 as well.
  TBitmap32 b(3, 3, Color32(5, 5, 5));
  b.Pixel(1, 1) = Color32(5, 5, 7);
  // 7 / 4 is 1.75, so rounding to nearest would give 2 in the last channel and fail here.
  Convolve3x3({0, 0, 0, 0, 1, 0, 0, 0, 0}, 4, b);
  EXPECT_EQ(b.Pixel(1, 1), Color32(1, 1, 1));
  TBitmap32 c(3, 3, Color32(5, 5, 5));
  // All pixels are 5, so the sum is -2 x 5 + 1 x 5 = -5.
  Convolve3x3({0, -2, 0, 0, 1, 0, 0, 0, 0}, -4, c);  // -5 / -4 = 1.25 -> 1
  EXPECT_EQ(c.Pixel(1, 1), Color32(1, 1, 1));
}

TEST(Convolve3x3, RefusesDivisorZero) {
  TBitmap32 b = Grey(4, 4, 9);
  EXPECT_THROW(Convolve3x3({0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, b), Error);
}

TEST(Sharpen, UniformPictureStaysForAnyAmount) {
  // The blur of a uniform area is the same value, so the difference to be amplified is 0 and the
  // amount has no influence.
  for (const float amount : {0.01f, 0.29f, 1.0f, 3.0f}) {
    SCOPED_TRACE(amount);
    const TBitmap32 source(7, 6, Color32(200, 31, 90, 140));
    TBitmap32 target;
    Sharpen(target, source, amount);
    EXPECT_EQ(target, source);
  }
}

TEST(Sharpen, OuterRowsAndColumnsAndNarrowPicturesAreUntouched) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{9, 7}, Case{2, 8}, Case{8, 2}, Case{1, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    const TBitmap32 source = Noise(c.width, c.height, 3);
    TBitmap32 target;
    Sharpen(target, source, 2.0f);
    ASSERT_EQ(target.Width(), c.width);
    ASSERT_EQ(target.Height(), c.height);
    // Without this flag, a Sharpen that merely copied its source would pass the border checks. The
    // narrow cases have no inner pixel, so there the whole picture must stay equal.
    bool innerChanged = false;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool border = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1;
        if (border) EXPECT_EQ(target.Pixel(x, y), source.Pixel(x, y)) << x << "," << y;
        innerChanged |= !border && target.Pixel(x, y) != source.Pixel(x, y);
      }
    }
    if (c.width >= 3 && c.height >= 3) EXPECT_TRUE(innerChanged);
  }
}

TEST(Sharpen, SingleWhitePixelOnBlack) {
  TBitmap32 b = Grey(5, 5, 0);
  b.Pixel(2, 2) = Color32(255, 255, 255);
  // The centre blurs to 255 x 4 / 16 = 63, a difference of 192, and 255 + 192 = 447 clamps to 255.
  // A black neighbour's blur is never below 0, so its change is never positive and it stays black.
  Sharpen(b, b, 1.0f);
  for (int y = 1; y <= 3; ++y) {
    for (int x = 1; x <= 3; ++x) {
      const TColor32 expected = (x == 2 && y == 2) ? Color32(255, 255, 255) : Color32(0, 0, 0);
      EXPECT_EQ(b.Pixel(x, y), expected) << x << "," << y;
    }
  }
}

// A 3 x 3 picture whose centre differs from its blurred value by a known amount: with the
// border at v and the centre at v + 16 d / 12, the blur moves the centre by 4/16 of that.
struct AmountCase {
  float amount;
  std::uint8_t border, centre;
  std::uint8_t expected;
};

TEST(Sharpen, AmountIsSinglePrecisionAndChangesTruncateTowardZero) {
  // Border 0, centre 133: blur = 133 x 4 / 16 = 33 (from 33.25), difference 100.
  // 0.29f is 0.28999999..., so it adds 28. With border 100 and centre 96 the blur is
  // (96 x 4 + 100 x 12) / 16 = 99, difference -3; amount 0.5 gives trunc(-1.5) = -1.
  for (const AmountCase c : {AmountCase{0.29f, 0, 133, 161}, AmountCase{0.5f, 100, 96, 95},
                             AmountCase{0.0f, 0, 133, 133}, AmountCase{3.0f, 0, 133, 255}}) {
    // Amount 0 leaves 133 as it is; amount 3 adds 3 x 100 to reach 433, which clamps to 255.
    SCOPED_TRACE(c.amount);
    TBitmap32 b = Grey(3, 3, c.border);
    b.Pixel(1, 1) = Color32(c.centre, c.centre, c.centre);
    Sharpen(b, b, c.amount);
    EXPECT_EQ(b.Pixel(1, 1), Color32(c.expected, c.expected, c.expected));
  }
}

TEST(Sharpen, AlphaIsCopiedFromTheSource) {
  const TBitmap32 source = Noise(6, 6, 4);
  // The target starts with another size and full alpha, so both must be replaced by those of the
  // source.
  TBitmap32 target(2, 2, 0xFFFFFFFF);
  Sharpen(target, source, 3.0f);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(AlphaOf(target.Bits()[i]), AlphaOf(source.Bits()[i]));
}

TEST(Sharpen, InPlaceEqualsSeparateTarget) {
  TBitmap32 b = Noise(13, 11, 5);
  TBitmap32 separate;
  // The separate result has to be made first, because the next call overwrites b. An in-place run
  // that read neighbours already sharpened would differ from it.
  Sharpen(separate, b, 1.37f);
  Sharpen(b, b, 1.37f);
  EXPECT_EQ(b, separate);
}

}  // namespace
}  // namespace sw
