/*
 * Checks the Gaussian blur from the inside out: the kernel for each sigma, the filter on a single
 * line, then the blur of whole pictures. Kernels come from a shared table and are handed out by
 * reference. The line filter writes its results into the line it is still reading, so the order of
 * pixels is part of the result, and the picture test repeats that order in a plain reference
 * before comparing exact values.
 */
#include "decorations/gaussian_blur.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "base/error.h"

namespace sw {
namespace {

TBitmap32 Noise(int width, int height, unsigned seed) {
  TBitmap32 b(width, height);
  // The standard fixes the output of mt19937, so a seed gives the same picture on each platform.
  // Alpha is random too, and colours may exceed it.
  std::mt19937 rng(seed);
  for (int i = 0; i < width * height; ++i) b.Bits()[i] = static_cast<TColor32>(rng());
  return b;
}

TEST(GaussianKernels, halfWidths) {
  struct Case {
    int sigma, halfWidth;
  };
  // The half width grows by about three per sigma and then levels off at 99, which bounds the
  // window at 2 x 99 + 1 = 199 pixels.
  for (const Case c : {Case{1, 2}, Case{2, 5}, Case{3, 8}, Case{4, 11}, Case{5, 14}, Case{6, 18},
                       Case{7, 21}, Case{8, 24}, Case{9, 27}, Case{10, 30}, Case{20, 61},
                       Case{30, 89}, Case{40, 97}, Case{50, 99}, Case{255, 99}}) {
    SCOPED_TRACE(c.sigma);
    EXPECT_EQ(GaussianKernelFor(c.sigma).halfWidth, c.halfWidth);
  }
}

TEST(GaussianKernels, WeightsOfSigmaOne) {
  const GaussianKernel& k = GaussianKernelFor(1);
  // The five weights add up to 1: 0.402620 + 2 x 0.244201 + 2 x 0.054489. The tolerance is half of
  // the last digit given.
  EXPECT_NEAR(k.Weight(0), 0.402620, 5e-7);
  EXPECT_NEAR(k.Weight(1), 0.244201, 5e-7);
  EXPECT_NEAR(k.Weight(-1), 0.244201, 5e-7);
  EXPECT_NEAR(k.Weight(2), 0.054489, 5e-7);
  EXPECT_NEAR(k.Weight(-2), 0.054489, 5e-7);
}

TEST(GaussianKernels, UsedWeightsSumToOne) {
  for (int sigma = 1; sigma < 256; ++sigma) {
    const GaussianKernel& k = GaussianKernelFor(sigma);
    double sum = 0;
    // Only the weights inside the half width count, so the scaling to 1 must allow for the cut-off
    // tails; otherwise flat areas would darken.
    for (int m = -k.halfWidth; m <= k.halfWidth; ++m) sum += k.Weight(m);
    ASSERT_NEAR(sum, 1.0, 1e-5) << sigma;
  }
  EXPECT_THROW(GaussianKernelFor(0), Error);
  EXPECT_THROW(GaussianKernelFor(256), Error);
}

TEST(GaussianKernels, BuildingAgainFromSeveralThreadsIsHarmless) {
  // Callers keep references to kernels, so building again must not move them.
  const GaussianKernel* before = &GaussianKernelFor(7);
  std::thread a(BuildGaussianKernels), b(BuildGaussianKernels);
  BuildGaussianKernels();
  // Both threads are joined before the kernel is read again; destroying a thread that is still
  // joinable would also end the program.
  a.join();
  b.join();
  EXPECT_EQ(&GaussianKernelFor(7), before);
  EXPECT_EQ(GaussianKernelFor(7).halfWidth, 21);
}

TEST(GaussianBlur, LineFilterWorksInPlaceFromLeftToRight) {
  std::vector<TColor32> line(21, 0);
  line[10] = 255;
  GaussianFilterLine(line.data(), 21, GaussianKernelFor(2));
  // The lopsided result comes from working in place. Pixel 10 becomes 66 before pixel 11 is
  // computed, so pixel 11 no longer sees the 255 and drops to 21, while pixels 5 to 9 still read
  // it ahead of them.
  const int expected[] = {0, 0, 0, 0, 0, 2, 7, 18, 35, 54, 66, 21, 16, 11, 7, 4, 2, 1, 0, 0, 0};
  for (int i = 0; i < 21; ++i) EXPECT_EQ(line[i], static_cast<TColor32>(expected[i])) << i;
}

// The filter written out plainly on one line of one channel, for comparison.
void ReferenceLine(std::vector<float>& v, const GaussianKernel& k) {
  const int n = static_cast<int>(v.size());
  for (int i = 0; i < n; ++i) {
    float s = 0;
    for (int m = -k.halfWidth; m <= k.halfWidth; ++m)
      s += k.Weight(m) * v[std::clamp(i + m, 0, n - 1)];
    // Stored at once, so the next pixel reads filtered values on its left and original ones on its
    // right. Positions past either end repeat the end pixel, and the sum is cut to a whole number.
    v[i] = static_cast<float>(std::clamp(static_cast<int>(s), 0, 255));
  }
}

TEST(GaussianBlur, MatchesTheLineFilterOverRowsThenColumns) {
  struct Case {
    int width, height, radius;
  };
  // Includes pictures one pixel wide or high and a window far wider than the picture, where most
  // reads fall on the repeated edge pixels.
  for (const Case c : {Case{23, 17, 1}, Case{9, 30, 3}, Case{40, 3, 10}, Case{1, 12, 2},
                       Case{12, 1, 2}, Case{5, 5, 60}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " r" << c.radius);
    TBitmap32 b = Noise(c.width, c.height, 21);
    const GaussianKernel& k = GaussianKernelFor(c.radius);
    TBitmap32 want = b;
    for (int ch = 0; ch < 4; ++ch) {
      auto get = [&](int x, int y) {
        return static_cast<float>((want.Pixel(x, y) >> (8 * ch)) & 0xFF);
      };
      auto set = [&](int x, int y, float v) {
        TColor32& p = want.Pixel(x, y);
        // Replaces one byte and keeps the other three; for channel 2 the mask clears 0x00FF0000.
        p = (p & ~(0xFFu << (8 * ch))) | (static_cast<TColor32>(v) << (8 * ch));
      };
      for (int y = 0; y < c.height; ++y) {
        std::vector<float> line(c.width);
        for (int x = 0; x < c.width; ++x) line[x] = get(x, y);
        ReferenceLine(line, k);
        for (int x = 0; x < c.width; ++x) set(x, y, line[x]);
      }
      // The columns read the row results back from bytes, so the cut to whole numbers between the
      // two directions is part of the expected value.
      for (int x = 0; x < c.width; ++x) {
        std::vector<float> line(c.height);
        for (int y = 0; y < c.height; ++y) line[y] = get(x, y);
        ReferenceLine(line, k);
        for (int y = 0; y < c.height; ++y) set(x, y, line[y]);
      }
    }
    GaussianBlur(b, c.radius);
    EXPECT_EQ(b, want);
  }
}

TEST(GaussianBlur, RadiusZeroChangesNothingAndOutOfRangeIsRefused) {
  const TBitmap32 source = Noise(8, 6, 22);
  TBitmap32 b = source;
  // GaussianKernelFor refuses 0, so a zero radius has to be dealt with before a kernel is looked
  // up.
  GaussianBlur(b, 0);
  EXPECT_EQ(b, source);
  EXPECT_THROW(GaussianBlur(b, -1), Error);
  EXPECT_THROW(GaussianBlur(b, 256), Error);
  EXPECT_EQ(b, source);
}

TEST(GaussianBlur, TransparentBlackBesideOpaqueWhiteGivesGreyHalfTransparentEdge) {
  TBitmap32 b(20, 4, 0);
  b.FillRectS(10, 0, 20, 4, 0xFFFFFFFF);
  GaussianBlur(b, 2);
  const TColor32 edge = b.Pixel(10, 2);
  EXPECT_GT(AlphaOf(edge), 60);
  EXPECT_LT(AlphaOf(edge), 200);
  // The four channels are averaged alike and without weighting by alpha, so the black of the
  // transparent pixels darkens the edge exactly as far as alpha falls.
  EXPECT_EQ(RedOf(edge), AlphaOf(edge));
  EXPECT_EQ(BlueOf(edge), AlphaOf(edge));
}

}  // namespace
}  // namespace sw
