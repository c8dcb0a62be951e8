#include "pipeline/processing/prepare.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/png_reader.h"
#include "test_folder.h"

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

// Left half transparent with black colour values, right half opaque blue, and a block of
// half-transparent red in the right half.
TBitmap32 HalfTransparent() {
  TBitmap32 source(100, 80, 0xFF336699);
  source.FillRectS(0, 0, 50, 80, 0x00000000);
  source.FillRectS(70, 30, 90, 50, 0x80FF0000);
  return source;
}

TEST(Prepare, TransparentPartsComeOutOverWhite) {
  struct Case {
    const char* name;
    PrepareOptions options;
    int scale;   // percent of the source size
    int margin;  // frame band around the picture
  };
  const Case cases[] = {
      {"copied", {}, 100, 0},
      {"resized", {true, 50, 50}, 50, 0},
      {"sharpened", {false, 0, 0, false, false, 100}, 100, 0},
      {"framed outside", {false, 0, 0, true, false}, 100, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFrame frame{5, 0, {}};
    const TBitmap32 canvas = PrepareCanvas(HalfTransparent(), c.options, frame.Sizer());
    const auto at = [&](int x, int y) {
      return canvas.Pixel(c.margin + x * c.scale / 100, c.margin + y * c.scale / 100);
    };
    EXPECT_EQ(at(10, 40), 0xFFFFFFFFu);  // transparent black becomes white
    EXPECT_EQ(at(60, 10), 0xFF336699u);  // opaque parts stay
    const TColor32 pink = at(80, 40);    // half red over white
    EXPECT_EQ(AlphaOf(pink), 255);
    EXPECT_EQ(RedOf(pink), 255);
    EXPECT_NEAR(GreenOf(pink), 127, 2);
    EXPECT_NEAR(BlueOf(pink), 127, 2);
    // The frame's margin is left to the frame layers.
    if (c.margin > 0) EXPECT_EQ(canvas.Pixel(1, 1), 0u);
  }
  // The source itself is not changed.
  const TBitmap32 source = HalfTransparent();
  FakeFrame frame;
  PrepareCanvas(source, {}, frame.Sizer());
  EXPECT_EQ(source, HalfTransparent());
}

TEST(Prepare, TransparentPngBecomesWhiteInTheJpeg) {
  // A PNG whose transparent half holds black colour values.
  test::TempFolder folder;
  const int w = 64, h = 32;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = w / 2; x < w; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = 30, p[1] = 60, p[2] = 200, p[3] = 255;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  ASSERT_TRUE(png_image_write_to_file(&image, folder.File("half.png").c_str(), 0, rgba.data(), 0,
                                      nullptr));
  TBitmap32 loaded;
  ReadPngFile(folder.File("half.png"), loaded);
  ASSERT_EQ(AlphaOf(loaded.Pixel(5, 5)), 0);
  FakeFrame frame;
  const TBitmap32 canvas = PrepareCanvas(loaded, {}, frame.Sizer());
  EXPECT_EQ(canvas.Pixel(5, 5), 0xFFFFFFFFu);  // what the preview shows
  std::vector<std::uint8_t> jpeg;
  WriteJpegStream(canvas, jpeg, 90);
  folder.Write("half.jpg", std::string(jpeg.begin(), jpeg.end()));
  TBitmap32 decoded;
  ReadJpegFile(&decoded, folder.File("half.jpg"));
  for (const auto& [x, y] : {std::pair{2, 2}, std::pair{20, 16}, std::pair{28, 30}}) {
    const TColor32 c = decoded.Pixel(x, y);
    EXPECT_GE(RedOf(c), 250);
    EXPECT_GE(GreenOf(c), 250);
    EXPECT_GE(BlueOf(c), 250);
  }
  EXPECT_NEAR(BlueOf(decoded.Pixel(50, 16)), 200, 6);
}

}  // namespace
}  // namespace sw
