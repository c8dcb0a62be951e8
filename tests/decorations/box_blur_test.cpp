#include "decorations/box_blur.h"

#include <gtest/gtest.h>

#include <random>

#include "base/error.h"

namespace sw {
namespace {

TBitmap32 Noise(int width, int height, unsigned seed) {
  TBitmap32 b(width, height);
  std::mt19937 rng(seed);
  for (int i = 0; i < width * height; ++i) b.Bits()[i] = static_cast<TColor32>(rng());
  return b;
}

// The blur written out plainly: every window sum taken term by term from the values before
// the pass, rows first, then columns.
TBitmap32 Reference(TBitmap32 b, int r, int passes) {
  const std::int64_t q = BoxBlurReciprocal(r);
  auto pass = [&](auto at, int n) {
    std::vector<TColor32> before(n);
    for (int i = 0; i < n; ++i) before[i] = at(i);
    for (int i = 0; i < n; ++i) {
      TColor32 out = 0;
      for (int c = 0; c < 4; ++c) {
        std::int64_t s = 0;
        for (int m = i - r; m <= i + r; ++m)
          s += (before[std::clamp(m, 0, n - 1)] >> (8 * c)) & 0xFF;
        out |= static_cast<TColor32>((s * q) >> 16) << (8 * c);
      }
      at(i) = out;
    }
  };
  for (int y = 0; y < b.Height(); ++y) {
    for (int p = 0; p < passes; ++p)
      pass([&](int x) -> TColor32& { return b.Pixel(x, y); }, b.Width());
  }
  for (int x = 0; x < b.Width(); ++x) {
    for (int p = 0; p < passes; ++p)
      pass([&](int y) -> TColor32& { return b.Pixel(x, y); }, b.Height());
  }
  return b;
}

TEST(BoxBlur, ReciprocalTable) {
  const std::int32_t expected[] = {21845, 13107, 9362, 7282, 5958, 5041, 4369, 3855, 3449, 3121};
  for (int r = 1; r <= 10; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(BoxBlurReciprocal(r), expected[r - 1]);
  }
}

// The passes run along the rows and again along the columns, so a uniform 255 loses one per
// pass and direction where q lies below 65536 / (2r + 1).
TEST(BoxBlur, UniformPictureLosesOnePerPassWhereTheReciprocalIsLow) {
  struct Case {
    int radius, passes;
    std::uint8_t expected;
  };
  for (const Case c : {Case{3, 3, 249}, Case{4, 3, 255}, Case{1, 1, 253}, Case{2, 2, 251},
                       Case{5, 2, 255}, Case{9, 1, 253}, Case{10, 4, 255}}) {
    SCOPED_TRACE(::testing::Message() << "radius " << c.radius << ", passes " << c.passes);
    TBitmap32 b(12, 9, 0xFFFFFFFF);
    BoxBlur(b, c.radius, c.passes);
    const std::uint8_t v = c.expected;
    EXPECT_EQ(b, TBitmap32(12, 9, Color32(v, v, v, v)));
  }
  TBitmap32 black(5, 5, 0);
  BoxBlur(black, 3, 3);
  EXPECT_EQ(black, TBitmap32(5, 5, 0));
}

TEST(BoxBlur, MatchesTheWindowSumsTakenTermByTerm) {
  struct Case {
    int width, height, radius, passes;
  };
  for (const Case c :
       {Case{17, 13, 3, 3}, Case{5, 40, 7, 2}, Case{1, 9, 3, 3}, Case{9, 1, 2, 1}, Case{1, 1, 4, 2},
        Case{3, 2, 10, 3}, Case{150, 3, 70, 2}, Case{2, 140, 64, 1}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " r" << c.radius << " p" << c.passes);
    TBitmap32 b = Noise(c.width, c.height, 11);
    const TBitmap32 want = Reference(b, c.radius, c.passes);
    BoxBlur(b, c.radius, c.passes);
    EXPECT_EQ(b, want);
  }
}

TEST(BoxBlur, OnePixelPictureChangesOnlyThroughRounding) {
  // Across a one-pixel direction every tap reads the same pixel: v becomes v x 7 x q >> 16
  // for radius 3, which is v or v - 1; three passes in each of two directions.
  for (int v = 0; v < 256; ++v) {
    const auto byte = static_cast<std::uint8_t>(v);
    TBitmap32 single(1, 1, Color32(byte, byte, byte, byte));
    BoxBlur(single, 3, 3);
    std::int64_t want = v;
    for (int i = 0; i < 6; ++i) want = (want * 7 * 9362) >> 16;
    const auto w = static_cast<std::uint8_t>(want);
    ASSERT_EQ(single.Pixel(0, 0), Color32(w, w, w, w)) << v;
  }
}

TEST(BoxBlur, TransparentBlackBesideOpaqueWhiteGivesGreyHalfTransparentEdge) {
  TBitmap32 b(20, 4, 0);
  b.FillRectS(10, 0, 20, 4, 0xFFFFFFFF);
  BoxBlur(b, 3, 3);
  const TColor32 edge = b.Pixel(10, 2);
  EXPECT_GT(AlphaOf(edge), 60);
  EXPECT_LT(AlphaOf(edge), 200);
  EXPECT_EQ(RedOf(edge), AlphaOf(edge));  // grey averaged from black, not white
  EXPECT_EQ(b.Pixel(0, 0), 0u);
}

TEST(BoxBlur, RadiusZeroOrNoPassesChangeNothing) {
  const TBitmap32 source = Noise(8, 6, 14);
  for (const auto [radius, passes] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{3, -2}}) {
    SCOPED_TRACE(::testing::Message() << radius << ", " << passes);
    TBitmap32 b = source;
    BoxBlur(b, radius, passes);
    EXPECT_EQ(b, source);
  }
  TBitmap32 empty;
  BoxBlur(empty, 3, 3);
  EXPECT_TRUE(empty.Empty());
}

TEST(BoxBlur, HugeRadiusStaysInRangeAndNegativeRadiusIsRefused) {
  TBitmap32 b(4, 3, 0xFFFFFFFF);
  BoxBlur(b, 2'000'000'000, 1);  // q rounds to 0
  EXPECT_EQ(b, TBitmap32(4, 3, 0));
  EXPECT_THROW(BoxBlur(b, -1, 1), Error);
}

}  // namespace
}  // namespace sw
