// A photo stored in each of the eight EXIF orientations gives the same upright file: the box
// is fitted to the upright size, frame and text are drawn on the upright picture, and the
// written orientation is 1. Batch and preview jobs share the path.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include "../gui_application.h"
#include "../pipeline/formats/format_fixtures.h"
#include "../pipeline/jpeg_fixtures.h"
#include "../test_folder.h"
#include "batch/job.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/metadata.h"

namespace sw {
namespace {

// Text needs a QGuiApplication; the plain suite has none of its own.
class JobOrientation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }
};

// Mean of the channel differences over the whole picture, 0 to 255.
double MeanDifference(const TBitmap32& a, const TBitmap32& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const TColor32 p = a.Pixel(x, y), q = b.Pixel(x, y);
      sum += std::abs(RedOf(p) - RedOf(q)) + std::abs(GreenOf(p) - GreenOf(q)) +
             std::abs(BlueOf(p) - BlueOf(q));
    }
  }
  return sum / (3.0 * a.Width() * a.Height());
}

struct Written {
  int width = 0, height = 0;
  TBitmap32 picture;
  std::uint32_t orientation = 0;
};

Written Read(const JobResult& result, const test::TempFolder& folder) {
  Written w;
  w.width = result.width;
  w.height = result.height;
  ReadJpegMemory(result.bytes.data(), result.bytes.size(), "result", w.picture);
  test::WriteBytes(folder.File("out.jpg"), result.bytes);
  TimgData store;
  store.ReadMetadata(folder.File("out.jpg"));
  store.TagNumber(store.FindTag("Orientation"), w.orientation);
  return w;
}

TEST_F(JobOrientation, EveryOrientationGivesTheSameUprightFile) {
  // 640 x 384 upright into a 160 x 160 box: 160 x 96, decoded at half size on the way.
  const TBitmap32 upright = test::MarkerPicture(640, 384);
  JobSettings s;
  s.main.resize = true;
  s.main.resizeWidth = 160;
  s.main.resizeHeight = 160;
  s.main.exif = true;
  s.main.text = true;
  s.text.text = QStringLiteral("Top");
  s.text.fontSize = 14;
  s.text.align = QStringLiteral("CT");  // centred at the top, where a mirror shows
  test::TempFolder folder;
  const std::string source = folder.File("photo.jpg");
  for (const JobKind kind : {JobKind::Batch, JobKind::Preview}) {
    Written first;
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(testing::Message() << (kind == JobKind::Batch ? "batch" : "preview")
                                      << ", orientation " << orientation);
      test::ExifSpec spec;
      spec.orientation = static_cast<std::uint16_t>(orientation);
      spec.width = orientation >= 5 ? 384 : 640;
      spec.height = orientation >= 5 ? 640 : 384;
      test::WriteBytes(source, test::JpegWith({test::Segment(0xE1, test::ExifPayload(spec))},
                                              test::StoredWithOrientation(upright, orientation)));
      const JobResult result = RunJob(source, s, kind);
      ASSERT_TRUE(result.loaded);
      EXPECT_EQ(result.sourceWidth, 640);
      EXPECT_EQ(result.sourceHeight, 384);
      const Written w = Read(result, folder);
      EXPECT_EQ(w.width, 160);
      EXPECT_EQ(w.height, 96);
      ASSERT_EQ(w.picture.Width(), 160);
      ASSERT_EQ(w.picture.Height(), 96);
      EXPECT_EQ(w.orientation, 1u);
      EXPECT_TRUE(test::ShowsQuadrants(w.picture, test::ShownWithOrientation(1), 48));
      if (kind == JobKind::Preview) {
        EXPECT_TRUE(test::ShowsQuadrants(result.shown, test::ShownWithOrientation(1), 48));
      }
      if (orientation == 1) {
        first = w;
      } else {
        // The same picture, text included, within what two encodings of it differ by.
        EXPECT_LT(MeanDifference(w.picture, first.picture), 3.0);
      }
    }
  }
}

}  // namespace
}  // namespace sw
