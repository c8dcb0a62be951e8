#include "pipeline/processing/compress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "test_folder.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/processing/size_search.h"

namespace sw {
namespace {

// Busy enough that the file size depends clearly on the quality.
TBitmap32 Busy(int width, int height) {
  TBitmap32 b(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto v = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.37) * std::cos(y * 0.23));
      b.Pixel(x, y) = Color32(v, static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(255 - v));
    }
  }
  return b;
}

TEST(Compress, FindsTheHighestQualityThatFits) {
  const TBitmap32 picture = Busy(300, 200);
  for (const bool internal : {false, true}) {
    SCOPED_TRACE(internal ? "internal path" : "codec adapter");
    TimgData metadata;
    CompressOptions options;
    options.internalJpeg = internal;
    options.limit = {true, 20, 90};
    std::vector<int> steps;
    const auto result = CompressPicture(picture, metadata, false, options,
                                        [&](std::int64_t, int q) { steps.push_back(q); });
    ASSERT_GT(result.quality, 10);
    ASSERT_LT(result.quality, 100);
    EXPECT_LE(result.Size(), 20 * 1024);
    // One quality more no longer fits, and the file is the one a plain encode gives.
    options.limit = {false, 0, result.quality + 1};
    EXPECT_GT(CompressPicture(picture, metadata, false, options).Size(), 20 * 1024);
    options.limit = {false, 0, result.quality};
    EXPECT_EQ(CompressPicture(picture, metadata, false, options).bytes, result.bytes);
    // The file decodes to the picture's size, close to the picture.
    TBitmap32 decoded;
    ReadJpegMemory(result.bytes.data(), result.bytes.size(), "result", decoded);
    ASSERT_EQ(decoded.Width(), 300);
    EXPECT_NEAR(RedOf(decoded.Pixel(150, 100)), RedOf(picture.Pixel(150, 100)), 24);
  }
}

// A picture tall enough for the trial steps to encode a sample of its rows: for limits across
// the qualities, the result is the highest quality whose optimised file fits, the quality the
// search finds when every step encodes the whole picture with optimised tables, and its file
// is a plain encode at that quality. Rows that differ from band to band keep the sample honest.
TEST(Compress, SampledTrialsFindWhatWholeEncodesFind) {
  TBitmap32 picture = Busy(480, 720);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = (y / 40) % 3 == 0 ? 0 : picture.Width(); x < picture.Width(); ++x) {
      picture.Pixel(x, y) = Color32(static_cast<std::uint8_t>(x * 13 % 256), 90, static_cast<std::uint8_t>(y % 256));
    }
  }
  std::vector<std::uint8_t> stream;
  const auto optimised = [&](int q) {
    WriteJpegStream(picture, stream, q, true);
    return static_cast<std::int64_t>(stream.size());
  };
  for (const int limitKB : {25, 40, 60, 90, 140, 400}) {
    SCOPED_TRACE(limitKB);
    const SizeLimit limit{true, limitKB, 90};
    const int expected = SearchQuality(limit, optimised);
    TimgData metadata;
    CompressOptions options;
    options.limit = limit;
    const CompressResult result = CompressPicture(picture, metadata, false, options);
    EXPECT_EQ(result.quality, expected);
    EXPECT_LE(result.Size(), std::int64_t{limitKB} * 1024);
    WriteJpegStream(picture, stream, result.quality, true);
    EXPECT_EQ(result.bytes, stream);
  }
}

TEST(Compress, RetainedExifGetsTheNewSize) {
  test::TempFolder folder;
  const std::string work = folder.File("work.JPG");
  const auto write = [&work](const CompressResult& r) {
    std::ofstream(work, std::ios::binary)
        .write(reinterpret_cast<const char*>(r.bytes.data()), r.Size());
  };
  TimgData metadata;
  ASSERT_TRUE(metadata.ReadMetadata(SHRINKWELL_TEST_DATA "/jpeg/Canon_40D.jpg"));
  ASSERT_GT(metadata.StoredWidth(), 0);
  for (const bool internal : {false, true}) {
    SCOPED_TRACE(internal ? "internal path" : "codec adapter");
    CompressOptions options;
    options.internalJpeg = internal;
    const TBitmap32 view = Busy(64, 48);
    write(CompressPicture(view, metadata, true, options));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(work, bytes));
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes[3], 0xE1);  // the source's EXIF segment comes first
    TimgData written;
    ASSERT_TRUE(written.ReadMetadata(work));
    EXPECT_EQ(written.StoredWidth(), 64);
    EXPECT_EQ(written.StoredHeight(), 48);

    // Without "Retain EXIF Data" the plain writer runs.
    options.retainExif = false;
    write(CompressPicture(view, metadata, true, options));
    ASSERT_TRUE(ReadFileBytes(work, bytes));
    EXPECT_EQ(bytes[3], 0xE0);
  }
}

TEST(Compress, EmptyPictureHasNoImageToSave) {
  TimgData metadata;
  const TBitmap32 empty;
  try {
    CompressPicture(empty, metadata, false, {});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "No image to save");
  }
}

}  // namespace
}  // namespace sw
