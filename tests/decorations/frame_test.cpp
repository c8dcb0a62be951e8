/*
 * Checks a picture frame in two stages: options and a picture size become pixel widths, and those
 * widths become two bitmaps, one for the blurred background and one for the coloured band with its
 * thin inner line. The size tests compare whole results against fixed tables. The drawing tests
 * pass the computed sizes on to DrawFrameBitmaps, so sizes must be computed for the same picture
 * that is drawn. The layer tests go through DrawFrameLayers, which puts the two bitmaps into a
 * layer collection, and one of them flattens that collection to check what finally shows.
 */
#include "decorations/frame.h"

#include <gtest/gtest.h>

#include "decorations/gaussian_blur.h"

namespace sw {
namespace {

FrameOptions PixelOptions() {
  // Only the unit is set; the widths keep their defaults, which in pixels mean a band of 3, no
  // small line and a distance of 2.
  FrameOptions o;
  o.unit = TFrameUnit::Pixel;
  return o;
}

// A picture with a different colour in every pixel, so that a copy or a blur shows.
TBitmap32 Gradient(int w, int h) {
  TBitmap32 p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The casts wrap, since 37 x 7 = 259 is stored as 3, but 7 and 5 are odd, so the first two
      // channels still tell all pixels apart up to 256 x 256.
      p.Pixel(x, y) = Color32(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                              static_cast<std::uint8_t>((x + y) * 3));
    }
  }
  return p;
}

TEST(FrameSizes, PercentAndPixelTable) {
  struct Case {
    const char* name;
    FrameOptions options;
    int w, h;
    FrameSizes expected;
  };
  FrameOptions smallPoint3;  // percent defaults: 3 %, 0.3 %, 2 %
  FrameOptions tiny;
  // 0.05 % of 1000 is 0.5, which is cut to 0. The big frame is not raised to 1 as a small
  // percentage of the small frame is.
  tiny.bigLeft = 0.05;
  tiny.smallDistance = 0;
  // Expected values are the big frame's four sides, the small frame's four sides, then the
  // distance. Percentages refer to the longer side, so 800 x 2000 gives 3 % of 2000 = 60.
  // Fractions are cut: on 1060 pixels 31.8 becomes 31 and 21.2 becomes 21. A small side given in
  // percent is raised to at least 1, while a pixel value of 0 stays 0.
  const Case cases[] = {
      {"percent defaults on 1000 x 800", {}, 1000, 800, {{30, 30, 30, 30}, {2, 2, 2, 2}, 20}},
      {"percent defaults on 100 x 80", {}, 100, 80, {{3, 3, 3, 3}, {1, 1, 1, 1}, 2}},
      {"0.3 % of 2000", smallPoint3, 800, 2000, {{60, 60, 60, 60}, {5, 5, 5, 5}, 40}},
      {"0.3 % of 10000", smallPoint3, 10000, 10, {{300, 300, 300, 300}, {29, 29, 29, 29}, 200}},
      {"0.3 % of 200 raised to 1", smallPoint3, 200, 100, {{6, 6, 6, 6}, {1, 1, 1, 1}, 4}},
      {"big 0.05 % stays 0, distance 0 stays 0",
       tiny,
       1000,
       10,
       {{0, 30, 30, 30}, {2, 2, 2, 2}, 0}},
      {"outside frame on the 1060 x 860 canvas",
       {},
       1060,
       860,
       {{31, 31, 31, 31}, {3, 3, 3, 3}, 21}},
      {"pixel defaults", PixelOptions(), 1000, 800, {{3, 3, 3, 3}, {0, 0, 0, 0}, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComputeFrameSizes(c.options, c.w, c.h), c.expected);
  }
}

// The result is cut rather than rounded, so a product a hair under 3 yields 2. The same effect
// gives 5 and 29 instead of 6 and 30 in the table above.
TEST(FrameSizes, PointThreeOfAThousandIsTwoNotThree) {
  EXPECT_EQ(PercentToPixels(0.3, 1000), 2);  // 0.3 as a double lies just below 0.3
  EXPECT_EQ(PercentToPixels(3, 1000), 30);
  EXPECT_EQ(PercentToPixels(2, 1000), 20);
}

TEST(FrameSizes, NoUnitKeepsThePreviousValues) {
  FrameOptions o;
  o.unit = TFrameUnit::None;
  // Nine different numbers, so a swapped or recomputed side would show.
  const FrameSizes previous{{1, 2, 3, 4}, {5, 6, 7, 8}, 9};
  EXPECT_EQ(ComputeFrameSizes(o, 1000, 800, previous), previous);
}

TEST(FrameSizes, NegativeAndHugeValuesAreHeldToAPictureSide) {
  FrameOptions o = PixelOptions();
  o.bigLeft = -50;
  // 1e12 does not fit an int, and converting such a double is undefined, so the limit has to be
  // applied before the conversion.
  o.bigTop = 1e12;
  const FrameSizes s = ComputeFrameSizes(o, 100, 100);
  EXPECT_EQ(s.big.Left, 0);
  EXPECT_EQ(s.big.Top, kMaxPictureSide);
}

TEST(FrameDrawing, PercentDefaultsOn1000x800) {
  const TBitmap32 picture(1000, 800, 0xFF808080);
  FrameOptions o;
  const FrameSizes s = ComputeFrameSizes(o, 1000, 800);
  TBitmap32 background, frame;
  DrawFrameBitmaps(picture, o, s, background, frame);
  const TColor32 band = 0xC8000000;   // black at transparency 200
  const TColor32 line = 0xFFFFFFFFu;  // white at 255
  struct Probe {
    int x, y;
    TColor32 expected;
  };
  // The band is 30 wide, so columns 30 to 969 stay clear. The line starts at 30 - 20 = 10 and is 2
  // wide, covering columns 10 and 11 on the left and, mirrored, 988 and 989 on the right. The
  // probes sit on both sides of these borders and at the corners.
  const Probe probes[] = {
      {0, 0, band},     {29, 400, band},  {30, 400, 0},     {500, 400, 0},    {969, 400, 0},
      {970, 400, band}, {999, 799, band}, {500, 9, band},   {500, 10, line},  {500, 11, line},
      {500, 12, band},  {10, 400, line},  {11, 400, line},  {12, 400, band},  {989, 400, line},
      {988, 400, line}, {987, 400, band}, {500, 789, line}, {500, 790, band}, {9, 9, band},
      {10, 10, line},   {990, 790, band},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(::testing::Message() << "(" << p.x << ", " << p.y << ")");
    EXPECT_EQ(frame.Pixel(p.x, p.y), p.expected);
  }
  EXPECT_EQ(background, TBitmap32(1000, 800));  // no blur asked for
}

TEST(FrameDrawing, PixelDefaultsDrawNoSmallFrame) {
  const TBitmap32 picture(60, 40);
  const FrameOptions o = PixelOptions();
  TBitmap32 background, frame;
  DrawFrameBitmaps(picture, o, ComputeFrameSizes(o, 60, 40), background, frame);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      // The far borders are 60 - 3 = 57 and 40 - 3 = 37; a line drawn with width 0 would show as a
      // wrong colour within the band.
      const bool inBand = x < 3 || y < 3 || x >= 57 || y >= 37;
      ASSERT_EQ(frame.Pixel(x, y), inBand ? 0xC8000000u : 0u) << x << ", " << y;
    }
  }
}

TEST(FrameDrawing, TransparencyIsWrittenWithoutBlending) {
  const TBitmap32 picture(20, 20, 0xFF00FF00);
  struct Case {
    int alpha;
    TColor32 band;
  };
  for (const Case& c : {Case{0, 0x00123456u}, Case{255, 0xFF123456u}}) {
    SCOPED_TRACE(c.alpha);
    FrameOptions o = PixelOptions();
    o.smallFrame = false;
    // The top byte here is FF in both cases; the alpha written to the bitmap comes from bigAlpha
    // alone.
    o.bigColor = 0xFF123456;
    o.bigAlpha = c.alpha;
    TBitmap32 background, frame;
    DrawFrameBitmaps(picture, o, ComputeFrameSizes(o, 20, 20), background, frame);
    EXPECT_EQ(frame.Pixel(0, 0), c.band);  // the colour stays even when invisible
    TLayerCollection layers;
    TFrameLayers held;
    // The same options now go through the layers, where blending does take place: alpha 0 lets the
    // green picture through and 255 covers it.
    DrawFrameLayers(picture, layers, o, held);
    TBitmap32 flat;
    PaintLayers(picture, layers, flat);
    EXPECT_EQ(flat.Pixel(1, 1), c.alpha == 0 ? 0xFF00FF00u : 0xFF123456u);
    EXPECT_EQ(flat.Pixel(10, 10), 0xFF00FF00u);
  }
}

TEST(FrameDrawing, SmallFrameReplacesTheBigFrameWithItsOwnAlpha) {
  FrameOptions o = PixelOptions();
  o.smallLeft = o.smallTop = o.smallRight = o.smallBottom = 1;
  o.smallAlpha = 10;
  TBitmap32 background, frame;
  DrawFrameBitmaps(TBitmap32(20, 20), o, ComputeFrameSizes(o, 20, 20), background, frame);
  // Alpha 10 is lower than the band's 200, which blending white over the band could not give, so
  // the pixel must have been replaced.
  EXPECT_EQ(frame.Pixel(1, 10), 0x0AFFFFFFu);  // x0 = 3 - 2: the line lies on the band
  EXPECT_EQ(frame.Pixel(0, 10), 0xC8000000u);
}

TEST(FrameDrawing, BlurOnlyWhenInsideAndOnlyUnderTheBand) {
  const TBitmap32 picture = Gradient(80, 60);
  struct Case {
    bool inside, blur;
    bool blurred;
  };
  for (const Case& c :
       {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "inside " << c.inside << " blur " << c.blur);
    FrameOptions o = PixelOptions();
    o.inside = c.inside;
    o.blur = c.blur;
    o.bigLeft = o.bigTop = o.bigRight = o.bigBottom = 10;
    TBitmap32 background, frame;
    DrawFrameBitmaps(picture, o, ComputeFrameSizes(o, 80, 60), background, frame);
    if (!c.blurred) {
      EXPECT_EQ(background, TBitmap32(80, 60));
      continue;
    }
    // The expected background is the whole picture blurred, not the band alone. A pixel at the
    // band's inner edge, such as (70, 49), takes in columns that are cleared afterwards, so the
    // clearing has to follow the blur.
    TBitmap32 expected = picture;
    GaussianBlur(expected, 3);
    EXPECT_EQ(background.Pixel(5, 30), expected.Pixel(5, 30));
    // Guards against a blur that does nothing, which would satisfy the comparison above as well.
    EXPECT_NE(background.Pixel(5, 30), picture.Pixel(5, 30));
    EXPECT_EQ(background.Pixel(75, 55), expected.Pixel(75, 55));
    EXPECT_EQ(background.Pixel(10, 10), 0u);  // inside the band: cleared
    EXPECT_EQ(background.Pixel(69, 49), 0u);
    // Sides of 10 leave columns 10 to 69 and rows 10 to 49 cleared, so column 70 is the first of
    // the right band.
    EXPECT_EQ(background.Pixel(70, 49), expected.Pixel(70, 49));
  }
}

TEST(FrameDrawing, LayersAreCreatedOnceBackgroundBelowFrame) {
  const TBitmap32 picture(50, 40, 0xFF000000);
  TLayerCollection layers;
  TFrameLayers held;
  DrawFrameLayers(picture, layers, FrameOptions{}, held);
  ASSERT_EQ(layers.Count(), 2);
  EXPECT_EQ(layers.Items(0), held.background);
  EXPECT_EQ(layers.Items(1), held.frame);
  EXPECT_EQ(held.frame->Location.Right, 50.0f);
  EXPECT_EQ(held.frame->Location.Bottom, 40.0f);
  // The second call finds its layers through held and resizes their bitmaps to the new picture;
  // without held it would add another pair.
  DrawFrameLayers(TBitmap32(70, 30), layers, FrameOptions{}, held);
  EXPECT_EQ(layers.Count(), 2);
  EXPECT_EQ(held.frame->Bitmap.Width(), 70);
  EXPECT_EQ(held.background->Bitmap.Height(), 30);
}

TEST(FrameDrawing, ZeroSideDrawsNothingOnThatSide) {
  FrameOptions o = PixelOptions();
  o.bigLeft = 0;
  o.smallLeft = o.smallTop = o.smallRight = o.smallBottom = 0;
  TBitmap32 background, frame;
  DrawFrameBitmaps(TBitmap32(20, 20), o, ComputeFrameSizes(o, 20, 20), background, frame);
  // Row 10 lies clear of the top band (rows 0 to 2) and the bottom band (rows 17 to 19), so only a
  // side band could colour these pixels.
  EXPECT_EQ(frame.Pixel(0, 10), 0u);
  EXPECT_EQ(frame.Pixel(19, 10), 0xC8000000u);
}

}  // namespace
}  // namespace sw
