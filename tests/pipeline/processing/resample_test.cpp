/*
 * Checks the Lanczos resampler through properties that hold at any size ratio, not through stored
 * reference pictures. Small builders make synthetic sources, Resampled runs the public function
 * over a whole target, and the assertions compare the result with a formula, with the source or
 * with a second run. Ramps, uniform colours, a checkerboard and a bright square cover accuracy,
 * total weight and position; noise covers copying, clipping and agreement between kernels. Two
 * tests go through resample_detail to choose a kernel or to read the integer weights directly.
 */
#include "pipeline/processing/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/error.h"

namespace sw {
namespace {

using resample_detail::Kernels;

// All 32 bits of a pixel come from the generator, so alpha is random too. The same seed gives the
// same picture each time, which keeps failures repeatable.
TBitmap32 Noise(int width, int height, unsigned seed) {
  TBitmap32 b(width, height);
  std::mt19937 rng(seed);
  for (int i = 0; i < width * height; ++i) b.Bits()[i] = static_cast<TColor32>(rng());
  return b;
}

// Red rises from left to right, green from top to bottom, blue falls to the right and alpha
// to the bottom: four independent linear ramps.
double RampValue(int channel, double x, double y, int width, int height) {
  // Dividing by width - 1 and height - 1 puts exactly 0 and 255 on the outermost pixels, so both
  // sides must be at least 2. Coordinates may be fractional, which lets a test ask for the value
  // between two source pixels.
  const double fx = 255.0 * x / (width - 1), fy = 255.0 * y / (height - 1);
  switch (channel) {
    case 0:
      return 255.0 - fx;  // blue
    case 1:
      return fy;  // green
    case 2:
      return fx;  // red
    default:
      return 255.0 - fy;  // alpha
  }
}

TBitmap32 Ramps(int width, int height) {
  TBitmap32 b(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rounding to a byte puts the source up to 0.5 away from the ideal ramp, part of the error
      // the ramp test has to tolerate.
      auto v = [&](int c) {
        return static_cast<std::uint8_t>(std::lround(RampValue(c, x, y, width, height)));
      };
      b.Pixel(x, y) = Color32(v(2), v(1), v(0), v(3));
    }
  }
  return b;
}

// Channel numbers follow the byte order of 0xAARRGGBB from the low end, 0 for blue up to 3 for
// alpha, and must match the cases in RampValue.
int Channel(TColor32 p, int c) {
  return static_cast<int>((p >> (8 * c)) & 0xFF);
}

// The rectangle covers the whole target, so nothing of the target's initial content remains in the
// result.
TBitmap32 Resampled(const TBitmap32& source, int width, int height) {
  TBitmap32 target(width, height);
  ResampleLanczos(source, target, 0, 0, width, height);
  return target;
}

struct SizeCase {
  int srcW, srcH, dstW, dstH;
};

::testing::Message Describe(const SizeCase& c) {
  return ::testing::Message() << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH;
}

TEST(ResampleLanczos, LinearRampsStayLinear) {
  // Away from the edges (where repeating the edge pixel bends a ramp) the filter reproduces
  // the ramp at each output pixel's centre mapped back into the source.
  for (const SizeCase c : {SizeCase{600, 400, 150, 100}, SizeCase{600, 400, 157, 211},
                           SizeCase{120, 90, 300, 200}, SizeCase{301, 203, 100, 203}}) {
    SCOPED_TRACE(Describe(c));
    const TBitmap32 out = Resampled(Ramps(c.srcW, c.srcH), c.dstW, c.dstH);
    const double sx = double(c.srcW) / c.dstW, sy = double(c.srcH) / c.dstH;
    // The filter reaches 3 source pixels, widened by the scale when shrinking; dividing by sx
    // turns that into output pixels. From 600 to 150, sx is 4 and the margin is 3 + 1 = 4; from
    // 120 to 300, sx is 0.4 and 7.5 rounds up to 8, giving 9.
    const int marginX = static_cast<int>(std::ceil(3 * std::max(sx, 1.0) / sx)) + 1;
    const int marginY = static_cast<int>(std::ceil(3 * std::max(sy, 1.0) / sy)) + 1;
    int worst = 0;
    for (int y = marginY; y < c.dstH - marginY; ++y) {
      for (int x = marginX; x < c.dstW - marginX; ++x) {
        // Pixel centres lie at half positions, hence the added and subtracted 0.5. With sx = 4,
        // output pixel 10 maps to 10.5 x 4 - 0.5 = 41.5, halfway between source pixels 41 and 42.
        const double srcX = (x + 0.5) * sx - 0.5, srcY = (y + 0.5) * sy - 0.5;
        for (int ch = 0; ch < 4; ++ch) {
          const double want = RampValue(ch, srcX, srcY, c.srcW, c.srcH);
          const int diff =
              static_cast<int>(std::lround(std::abs(Channel(out.Pixel(x, y), ch) - want)));
          worst = std::max(worst, diff);
        }
      }
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(ResampleLanczos, UniformPictureStaysUniformInAllChannels) {
  // Four different values, with alpha not opaque, make a mixed-up or skipped channel visible. The
  // exact comparison includes the edges and works only if the weights of each output pixel add up
  // to exactly one.
  const TColor32 colour = Color32(17, 200, 3, 99);
  for (const SizeCase c : {SizeCase{97, 61, 23, 40}, SizeCase{10, 10, 33, 7}, SizeCase{1, 9, 5, 2},
                           SizeCase{600, 5, 7, 5}, SizeCase{3, 3, 1, 1}}) {
    SCOPED_TRACE(Describe(c));
    const TBitmap32 out = Resampled(TBitmap32(c.srcW, c.srcH, colour), c.dstW, c.dstH);
    EXPECT_EQ(out, TBitmap32(c.dstW, c.dstH, colour));
  }
}

TEST(ResampleLanczos, OnePixelCheckerboardHalvedBecomesFlatGrey) {
  TBitmap32 board(64, 48);
  for (int y = 0; y < 48; ++y) {
    // Alpha alternates together with the colours, so all four channels should settle at the mean
    // of 0 and 255, which is 127.5.
    for (int x = 0; x < 64; ++x) board.Pixel(x, y) = ((x + y) % 2) ? 0xFFFFFFFF : 0x00000000;
  }
  const TBitmap32 out = Resampled(board, 32, 24);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Repeating the edge pixels tips the balance slightly at the edges, and at the corners
      // from both sides.
      const bool corner = (x == 0 || x == 31) && (y == 0 || y == 23);
      for (int ch = 0; ch < 4; ++ch) {
        EXPECT_NEAR(Channel(out.Pixel(x, y), ch), 127.5, corner ? 6 : 3) << x << "," << y;
      }
    }
  }
}

// Brightness-weighted mean position of the red channel, in units of the picture's size.
std::pair<double, double> CentreOfMass(const TBitmap32& b) {
  // Positions are taken at pixel centres and divided by the picture's size, so results of
  // different sizes compare directly: the square's centre (90, 70) in 200 x 160 becomes (0.45,
  // 0.4375). At least one pixel needs some red, or the division is by zero.
  double sum = 0, sx = 0, sy = 0;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const double v = RedOf(b.Pixel(x, y));
      sum += v;
      sx += v * (x + 0.5);
      sy += v * (y + 0.5);
    }
  }
  return {sx / sum / b.Width(), sy / sum / b.Height()};
}

TEST(ResampleLanczos, BrightSquareKeepsItsCentre) {
  TBitmap32 source(200, 160, Color32(0, 0, 0));
  source.FillRectS(70, 50, 110, 90, Color32(255, 255, 255));  // centre (90, 70)
  const auto [wantX, wantY] = CentreOfMass(source);
  for (const SizeCase c : {SizeCase{200, 160, 50, 40}, SizeCase{200, 160, 67, 53},
                           SizeCase{200, 160, 450, 371}, SizeCase{200, 160, 199, 161}}) {
    SCOPED_TRACE(Describe(c));
    const auto [x, y] = CentreOfMass(Resampled(source, c.dstW, c.dstH));
    // A tenth of an output pixel: a half-pixel shift would be five times that.
    EXPECT_NEAR(x, wantX, 0.1 / c.dstW);
    EXPECT_NEAR(y, wantY, 0.1 / c.dstH);
  }
}

TEST(ResampleLanczos, SameSizeCopiesPixelsUnchanged) {
  const TBitmap32 source = Noise(37, 23, 7);
  TBitmap32 target(50, 30, 0x12345678);
  ResampleLanczos(source, target, 5, 4, 37, 23);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 50; ++x) {
      // The 37 x 23 copy placed at (5, 4) ends before column 42 and row 27. Everything around it
      // must still hold the fill value, so a write outside the rectangle fails too.
      const bool inside = x >= 5 && x < 42 && y >= 4 && y < 27;
      EXPECT_EQ(target.Pixel(x, y), inside ? source.Pixel(x - 5, y - 4) : 0x12345678u);
    }
  }
}

TEST(ResampleLanczos, RectanglePartlyOutsideIsClipped) {
  const TBitmap32 source = Noise(90, 70, 8);
  const TBitmap32 whole = Resampled(source, 40, 30);
  struct Place {
    int x, y;
  };
  // The places cut the 40 x 30 picture at different sides of the 25 x 25 target. At (-50, -50) and
  // (25, 25) nothing overlaps, the latter starting just past the last pixel, and at (-39, -29)
  // only the picture's last pixel lands, on target pixel (0, 0).
  for (const Place p : {Place{-13, 7}, Place{9, -11}, Place{15, 12}, Place{-50, -50}, Place{25, 25},
                        Place{-39, -29}}) {
    SCOPED_TRACE(::testing::Message() << "at " << p.x << "," << p.y);
    TBitmap32 target(25, 25, 0xABCDEF01);
    ResampleLanczos(source, target, p.x, p.y, 40, 30);
    for (int y = 0; y < 25; ++y) {
      for (int x = 0; x < 25; ++x) {
        // Translating back into the unclipped result shows that clipping only leaves pixels out:
        // the visible ones must equal those of a full run, not of a picture squeezed into the
        // visible part.
        const int wx = x - p.x, wy = y - p.y;
        const bool inside = wx >= 0 && wx < 40 && wy >= 0 && wy < 30;
        ASSERT_EQ(target.Pixel(x, y), inside ? whole.Pixel(wx, wy) : 0xABCDEF01u) << x << "," << y;
      }
    }
  }
}

TEST(ResampleLanczos, OnePixelWideOrHighSources) {
  // A ramp along the long side stays a rising ramp over nearly its whole range, the same
  // across the short side, with alpha filtered like the colours.
  for (const SizeCase c : {SizeCase{1, 50, 1, 20}, SizeCase{1, 50, 3, 20}, SizeCase{50, 1, 20, 1},
                           SizeCase{50, 1, 20, 4}, SizeCase{1, 1, 5, 5}, SizeCase{1, 7, 1, 31}}) {
    SCOPED_TRACE(Describe(c));
    const bool alongX = c.srcW > 1;
    const int n = std::max(c.srcW, c.srcH);
    TBitmap32 source(c.srcW, c.srcH);
    for (int i = 0; i < n; ++i) {
      // The ramp runs from 0 to 255 inclusive. A 1 x 1 source has no ramp, and the separate value
      // also avoids dividing by n - 1 = 0.
      const auto v = static_cast<std::uint8_t>(n > 1 ? 255 * i / (n - 1) : 200);
      (alongX ? source.Pixel(i, 0) : source.Pixel(0, i)) = Color32(v, v, v, v);
    }
    const TBitmap32 out = Resampled(source, c.dstW, c.dstH);
    const int length = alongX ? c.dstW : c.dstH, across = alongX ? c.dstH : c.dstW;
    int previous = 0;
    for (int i = 0; i < length; ++i) {
      const TColor32 p = alongX ? out.Pixel(i, 0) : out.Pixel(0, i);
      EXPECT_GE(RedOf(p), previous) << i;
      EXPECT_EQ(p, Color32(RedOf(p), RedOf(p), RedOf(p), RedOf(p))) << i;
      for (int j = 1; j < across; ++j) EXPECT_EQ(alongX ? out.Pixel(i, j) : out.Pixel(j, i), p);
      previous = RedOf(p);
    }
    // After the loop, previous holds the last pixel along the ramp. The filter mixes in neighbours
    // at the ends, so the limits leave 15 levels of room instead of asking for 0 and 255.
    if (n > 1) {
      EXPECT_LE(RedOf(out.Pixel(0, 0)), 15);
      EXPECT_GE(previous, 240);
    } else {
      EXPECT_EQ(out, TBitmap32(c.dstW, c.dstH, Color32(200, 200, 200, 200)));
    }
  }
}

TEST(ResampleLanczos, VectorAndPortableKernelsAgree) {
  for (const SizeCase c : {SizeCase{97, 61, 23, 40}, SizeCase{300, 200, 77, 51},
                           SizeCase{13, 9, 41, 29}, SizeCase{5, 3, 2, 7}, SizeCase{64, 2, 9, 1}}) {
    SCOPED_TRACE(Describe(c));
    const TBitmap32 source = Noise(c.srcW, c.srcH, 9);
    // The targets are larger than the rectangle and it starts at (2, 1), leaving a border of 7s on
    // all four sides. Comparing whole pictures therefore also catches a kernel that writes beyond
    // its row.
    TBitmap32 best(c.dstW + 3, c.dstH + 2, 7), portable(c.dstW + 3, c.dstH + 2, 7);
    resample_detail::ResampleLanczos(source, best, 2, 1, c.dstW, c.dstH, Kernels::Best);
    resample_detail::ResampleLanczos(source, portable, 2, 1, c.dstW, c.dstH, Kernels::Portable);
    EXPECT_EQ(best, portable);
  }
}

TEST(ResampleLanczos, WeightsSumToOneAndWidenWhenShrinking) {
  for (const SizeCase c : {SizeCase{1000, 1, 250, 1}, SizeCase{100, 1, 250, 1},
                           SizeCase{30000, 1, 1, 1}, SizeCase{7, 1, 3, 1}}) {
    SCOPED_TRACE(Describe(c));
    const auto axis = resample_detail::BuildAxisWeights(c.srcW, c.dstW);
    ASSERT_EQ(axis.start.size(), static_cast<std::size_t>(c.dstW));
    for (int i = 0; i < c.dstW; ++i) {
      int sum = 0;
      // Weights lie in one flat array, taps entries for each output pixel, so those of pixel i
      // begin at i * taps. Their integer sum must be exact, because a sum off by even one would
      // scale the brightness.
      for (int k = 0; k < axis.taps; ++k) sum += axis.weights[i * axis.taps + k];
      EXPECT_EQ(sum, 1 << resample_detail::kWeightBits);
      EXPECT_GE(axis.start[i], 0);
    }
    const double scale = std::max(1.0, double(c.srcW) / c.dstW);
    // The filter spans 6 source pixels times the scale, but never needs many more than the source
    // has. For 1000 to 250 the scale is 4 and 23 to 26 taps are accepted; for 30000 to 1 the
    // source width is the limit, with 30000 or 30001.
    EXPECT_GE(axis.taps, std::min<int>(c.srcW, static_cast<int>(6 * scale) - 1));
    EXPECT_LE(axis.taps, std::min<int>(c.srcW + 1, static_cast<int>(6 * scale) + 2));
  }
}

TEST(ResampleLanczos, FailsWithoutSourceOrWithAnImpossibleRectangle) {
  TBitmap32 target(10, 10, 0x11223344);
  EXPECT_THROW(ResampleLanczos(TBitmap32(), target, 0, 0, 5, 5), Error);
  const TBitmap32 source = Noise(8, 8, 10);
  EXPECT_THROW(ResampleLanczos(source, target, 0, 0, 0, 5), Error);
  EXPECT_THROW(ResampleLanczos(source, target, 0, 0, 5, -1), Error);
  EXPECT_THROW(ResampleLanczos(source, target, 0, 0, kMaxPictureSide + 1, 5), Error);
  // The arguments have to be checked before the first write, so a refused call leaves the target
  // as it was.
  EXPECT_EQ(target, TBitmap32(10, 10, 0x11223344));
  // Entirely outside: nothing to do, and nothing fails.
  ResampleLanczos(source, target, 2'000'000'000, -2'000'000'000, 5, 5);
  EXPECT_EQ(target, TBitmap32(10, 10, 0x11223344));
}

}  // namespace
}  // namespace sw
