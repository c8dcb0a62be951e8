// The frame widths kept between pictures, and a job that starts from them: without any window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../test_folder.h"
#include "batch/frame_settings.h"
#include "batch/job.h"
#include "pipeline/formats/jpeg_codec.h"

namespace sw {
namespace {

FrameOptions WithUnit(TFrameUnit unit) {
  FrameOptions o;
  o.unit = unit;
  return o;
}

// Percent and pixels replace the kept widths; without a unit they stay, whatever the picture.
TEST(FrameWidths, NoUnitKeepsTheWidthsOfTheLastComputation) {
  TFrameWidths widths;
  EXPECT_EQ(widths.Compute(WithUnit(TFrameUnit::None), 1000, 800), FrameSizes{});

  const FrameSizes percent = widths.Compute(WithUnit(TFrameUnit::Percent), 1000, 800);
  EXPECT_EQ(percent.big.Top, 30);
  EXPECT_EQ(percent.small.Left, 2);
  EXPECT_EQ(percent.distance, 20);
  EXPECT_EQ(widths.Compute(WithUnit(TFrameUnit::None), 100, 80), percent);
  EXPECT_EQ(widths.Last(), percent);

  FrameOptions pixels = WithUnit(TFrameUnit::Pixel);
  pixels.bigLeft = 12.7;
  EXPECT_EQ(widths.Compute(pixels, 5000, 5000).big.Left, 12);
  EXPECT_EQ(widths.Compute(WithUnit(TFrameUnit::None), 5000, 5000).big.Left, 12);

  widths.Remember(percent);
  EXPECT_EQ(widths.Compute(WithUnit(TFrameUnit::None), 20, 20), percent);
}

bool Red(TColor32 c) { return RedOf(c) > 200 && GreenOf(c) < 60 && BlueOf(c) < 60; }
bool Grey(TColor32 c) {
  return std::abs(RedOf(c) - 128) < 12 && std::abs(GreenOf(c) - 128) < 12 &&
         std::abs(BlueOf(c) - 128) < 12;
}

// A grey 300 x 200 picture with an opaque red frame outside it: a job whose settings check
// neither unit plans and paints the frame with the widths it is given; a unit ignores them.
TEST(FrameWidths, JobFramesWithTheKeptWidthsWhenNoUnitIsChecked) {
  test::TempFolder folder;
  const std::string source = folder.File("grey.jpg");
  WriteJpegFile(TBitmap32(300, 200, 0xFF808080), source, 95);

  JobSettings s;
  s.main.frame = true;
  s.frame.inside = false;
  s.frame.smallFrame = false;
  s.frame.transValue = 255;
  s.frame.bigColor = 0xFFFF0000;
  s.frame.inPixel = false;
  s.frame.inPercent = false;
  s.lastFrameSizes = {{10, 20, 30, 40}, {1, 1, 1, 1}, 2};

  for (const JobKind kind : {JobKind::Batch, JobKind::Preview}) {
    SCOPED_TRACE(kind == JobKind::Batch ? "batch" : "preview");
    const JobResult r = RunJob(source, s, kind);
    EXPECT_EQ(r.width, 340);
    EXPECT_EQ(r.height, 260);
    EXPECT_EQ(r.frameSizes, s.lastFrameSizes);
  }

  const JobResult batch = RunJob(source, s);
  TBitmap32 decoded;
  ReadJpegMemory(batch.bytes.data(), batch.bytes.size(), "job", decoded);
  ASSERT_EQ(decoded.Width(), 340);
  for (const auto [x, y] : {std::pair{4, 130}, {336, 130}, {170, 8}, {170, 252}}) {
    EXPECT_TRUE(Red(decoded.Pixel(x, y))) << x << "," << y;
  }
  EXPECT_TRUE(Grey(decoded.Pixel(170, 130)));

  s.frame.inPixel = true;  // the fields' 3 pixels on every side
  const JobResult pixels = RunJob(source, s);
  EXPECT_EQ(pixels.width, 306);
  EXPECT_EQ(pixels.frameSizes.big.Left, 3);
}

}  // namespace
}  // namespace sw
