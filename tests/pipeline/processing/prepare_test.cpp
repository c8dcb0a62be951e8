#include "pipeline/processing/prepare.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

// A frame sizer that gives every band a fixed number of pixels, or a percentage of the
// picture's longer side, and records the sizes it was asked about.
struct FakeFrame {
  int pixels = 0;
  int percent = 0;
  std::vector<std::pair<int, int>> askedFor;
  FrameSizer Sizer() {
    return [this](int width, int height) {
      askedFor.emplace_back(width, height);
      const int band = percent > 0 ? percent * std::max(width, height) / 100 : pixels;
      return TFrameSizes{band, band, band, band};
    };
  }
};

TEST(Prepare, CanvasPlans) {
  struct Case {
    const char* name;
    int sourceWidth, sourceHeight;
    PrepareOptions options;
    int framePixels, framePercent;
    TCanvasPlan expected;
  };
  const Case cases[] = {
      {"resize 800 x 600", 3000, 2000, {true, 800, 600}, 0, 0, {800, 533, {0, 0, 800, 533}}},
      {"square box 800 x 0", 3000, 2000, {true, 800, 0}, 0, 0, {800, 533, {0, 0, 800, 533}}},
      {"portrait in a square box", 2000, 3000, {true, 800, 0}, 0, 0, {533, 800, {0, 0, 533, 800}}},
      {"no enlargement", 640, 480, {true, 800, 600}, 0, 0, {640, 480, {0, 0, 640, 480}}},
      {"frame outside with resize", 3000, 2000, {true, 800, 600, true, false}, 10, 0,
       {800, 540, {10, 10, 780, 520}}},
      {"frame outside without resize", 1000, 800, {false, 0, 0, true, false}, 0, 3,
       {1060, 860, {30, 30, 1000, 800}}},
      {"frame inside keeps the size", 1000, 800, {false, 0, 0, true, true}, 0, 3,
       {1000, 800, {0, 0, 1000, 800}}},
      {"resize with both fields 0 is no resize", 1000, 800, {true, 0, 0, true, false}, 0, 3,
       {1060, 860, {30, 30, 1000, 800}}},
      {"fields of 4 or less are no resize", 1000, 800, {true, 4, 3}, 0, 0,
       {1000, 800, {0, 0, 1000, 800}}},
      {"no room for the picture", 3000, 2000, {true, 100, 100, true, false}, 60, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFrame frame{c.framePixels, c.framePercent, {}};
    const TBitmap32 source(c.sourceWidth, c.sourceHeight);
    const auto plan = PlanCanvas(source, c.options, frame.Sizer());
    EXPECT_EQ(plan.width, c.expected.width);
    EXPECT_EQ(plan.height, c.expected.height);
    EXPECT_EQ(plan.picture.x, c.expected.picture.x);
    EXPECT_EQ(plan.picture.y, c.expected.picture.y);
    EXPECT_EQ(plan.picture.width, c.expected.picture.width);
    EXPECT_EQ(plan.picture.height, c.expected.picture.height);
  }
}

TEST(Prepare, FrameWidthsFollowTheResizedPicture) {
  FakeFrame frame{10, 0, {}};
  PlanCanvas(TBitmap32(3000, 2000), {true, 800, 600, true, false}, frame.Sizer());
  ASSERT_EQ(frame.askedFor.size(), 1u);
  EXPECT_EQ(frame.askedFor[0], std::make_pair(800, 533));
}

TEST(Prepare, CanvasPixels) {
  TBitmap32 source(100, 80, 0xFF336699);
  source.Pixel(0, 0) = 0xFFFFFFFF;
  FakeFrame frame{5, 0, {}};
  // Outside frame without resize: the picture is copied unchanged, the margin stays zero.
  const auto framed = PrepareCanvas(source, {false, 0, 0, true, false}, frame.Sizer());
  ASSERT_EQ(framed.Width(), 110);
  EXPECT_EQ(framed.Pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(framed.Pixel(50, 40), 0xFF336699u);
  EXPECT_EQ(framed.Pixel(2, 2), 0u);
  // No resize, no frame, sharpen 0: an identical copy.
  EXPECT_EQ(PrepareCanvas(source, {}, frame.Sizer()), source);
  // Resized: a uniform picture stays uniform.
  const auto small = PrepareCanvas(TBitmap32(100, 80, 0xFF336699), {true, 50, 50}, frame.Sizer());
  ASSERT_EQ(small.Width(), 50);
  EXPECT_EQ(small.Height(), 40);
  EXPECT_EQ(small.Pixel(25, 20), 0xFF336699u);
  // No room: an empty canvas rather than a failure.
  EXPECT_TRUE(PrepareCanvas(source, {true, 8, 8, true, false}, frame.Sizer()).Empty());
  EXPECT_TRUE(PrepareCanvas(TBitmap32(), {}, frame.Sizer()).Empty());
}

}  // namespace
}  // namespace sw
