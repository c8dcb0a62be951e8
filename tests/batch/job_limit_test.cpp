#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "../test_folder.h"
#include "batch/job.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/metadata_filter.h"
#include "pipeline/processing/compress.h"
#include "pipeline/processing/resample.h"

namespace sw {
namespace {

// A detailed 4000 x 3000 picture: cells of 5 pixels in colours from a hash, over a gradient.
// Even at quality 10 its JPEG takes several hundred kilobytes.
TBitmap32 DetailedPicture() {
  TBitmap32 picture(4000, 3000);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      std::uint32_t h = static_cast<std::uint32_t>(x / 5) * 73856093u ^
                        static_cast<std::uint32_t>(y / 5) * 19349663u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      picture.Pixel(x, y) = Color32(static_cast<std::uint8_t>((h & 0x7F) + x * 64 / 4000),
                                    static_cast<std::uint8_t>(((h >> 8) & 0x7F) + y * 64 / 3000),
                                    static_cast<std::uint8_t>((h >> 16) & 0xFF));
    }
  }
  return picture;
}

// A 90 KB limit on a 12 MP picture that no quality meets at full size: without "Downscale"
// the file is over the limit at quality 10 and a warning says so; with it the picture is
// made smaller until it fits at the minimum quality or better, and the result gives its size.
TEST(JobLimit, OverTheLimitIsReportedAndDownscaleMeetsIt) {
  test::TempFolder folder;
  const std::string source = folder.File("detailed.jpg");
  WriteJpegFile(DetailedPicture(), source, 92);

  JobSettings s;
  s.main.reduce = true;
  s.main.reduceToKB = 90;
  s.main.downscaleMinQuality = 60;
  const std::int64_t limit = 90 * 1024;

  const JobResult plain = RunJob(source, s);
  EXPECT_FALSE(plain.fits);
  EXPECT_FALSE(plain.downscaled);
  EXPECT_GT(plain.Size(), limit);
  EXPECT_EQ(plain.quality, 10);
  EXPECT_EQ(plain.width, 4000);
  ASSERT_EQ(plain.warnings.size(), 1u);
  EXPECT_EQ(plain.warnings[0], "\"" + source + "\": over the limit: " +
                                   KilobytesText(plain.Size()) + " KB at quality 10");

  s.main.downscale = true;
  int batchWidth = 0;
  for (const JobKind kind : {JobKind::Batch, JobKind::Preview}) {
    SCOPED_TRACE(kind == JobKind::Batch ? "batch" : "preview");
    const JobResult scaled = RunJob(source, s, kind);
    EXPECT_TRUE(scaled.fits);
    EXPECT_TRUE(scaled.downscaled);
    EXPECT_TRUE(scaled.warnings.empty());
    EXPECT_LE(scaled.Size(), limit);
    EXPECT_GE(scaled.quality, 60);
    EXPECT_LT(scaled.width, 4000);
    EXPECT_NEAR(scaled.height * 4.0 / 3.0, scaled.width, 2.0);  // the shape is kept
    TBitmap32 decoded;
    ReadJpegMemory(scaled.bytes.data(), scaled.bytes.size(), source, decoded);
    EXPECT_EQ(decoded.Width(), scaled.width);
    EXPECT_EQ(decoded.Height(), scaled.height);
    if (kind == JobKind::Batch) batchWidth = scaled.width;
  }
  // The size is a step of a tenth of the sides, and the first that fits: the step before it
  // is over the limit at the minimum quality.
  int step = 1;
  while (std::lround(4000 * std::pow(0.9, step)) > batchWidth) ++step;
  ASSERT_EQ(std::lround(4000 * std::pow(0.9, step)), batchWidth);
  TBitmap32 full;
  TimgData metadata;
  const LoadResult loaded = LoadPicture(source, false, full, metadata);
  const bool hasExif = FilterMetadata(metadata, MetadataKeep::All, loaded.hasExif);
  const double before = std::pow(0.9, step - 1);
  TBitmap32 larger(static_cast<int>(std::lround(4000 * before)),
                   static_cast<int>(std::lround(3000 * before)));
  ResampleLanczos(full, larger, 0, 0, larger.Width(), larger.Height());
  CompressOptions atMinimum;
  atMinimum.limit = {false, 0, 60};
  EXPECT_GT(CompressPicture(larger, metadata, hasExif, atMinimum).Size(), limit);

  // A limit the picture meets at full size leaves it as it is.
  s.main.reduceToKB = 20000;
  const JobResult roomy = RunJob(source, s);
  EXPECT_TRUE(roomy.fits);
  EXPECT_FALSE(roomy.downscaled);
  EXPECT_EQ(roomy.width, 4000);
}

// Every format meets the limit the same way: a small detailed picture that no quality fits is
// made smaller until it fits at the minimum quality or better, the file has the format's
// signature, and the preview decodes it at its size.
TEST(JobLimit, EveryFormatDownscalesIntoTheLimit) {
  test::TempFolder folder;
  const std::string source = folder.File("detailed.jpg");
  TBitmap32 small(480, 360);
  small.CopyFrom(0, 0, DetailedPicture());
  WriteJpegFile(small, source, 92);
  struct Case {
    OutputFormat format;
    std::size_t signatureAt;
    std::string signature;
  };
  const Case cases[] = {
      {OutputFormat::Jpeg, 0, "\xFF\xD8\xFF"},
      {OutputFormat::Webp, 8, "WEBP"},
      {OutputFormat::Avif, 4, "ftypavif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(OutputFormatName(c.format));
    JobSettings s;
    s.main.format = c.format;
    s.main.reduce = true;
    s.main.reduceToKB = 6;
    s.main.downscale = true;
    s.main.downscaleMinQuality = 30;
    const JobResult result = RunJob(source, s, JobKind::Preview);
    EXPECT_TRUE(result.fits);
    EXPECT_TRUE(result.downscaled);
    EXPECT_LE(result.Size(), 6 * 1024);
    EXPECT_GE(result.quality, 30);
    EXPECT_LT(result.width, 480);
    ASSERT_GT(result.bytes.size(), c.signatureAt + c.signature.size());
    EXPECT_EQ(std::string(result.bytes.begin() + c.signatureAt,
                          result.bytes.begin() + c.signatureAt + c.signature.size()),
              c.signature);
    EXPECT_EQ(result.shown.Width(), result.width);
    EXPECT_EQ(result.shown.Height(), result.height);
  }
}

// The over-limit message gives the size as exactly as the result line: 1,391 bytes are
// 1.36 KB, not "2 KB".
TEST(JobLimit, KilobytesAreWrittenWithTwoDecimals) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.00"}, {1391, "1.36"}, {1024, "1.00"}, {4383631, "4,280.89"},
      {1048576000, "1,024,000.00"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(KilobytesText(bytes), text) << bytes;
}

}  // namespace
}  // namespace sw
