// WebP and AVIF under a size limit: the file, metadata included, never exceeds the limit when
// it can be met; the next quality that changes the file no longer fits; the file decodes to
// the picture and carries the EXIF block.

#include <gtest/gtest.h>

#include <cmath>

#include "../jpeg_fixtures.h"
#include "pipeline/formats/format_table.h"
#include "pipeline/formats/heif_reader.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/webp_reader.h"
#include "pipeline/processing/avif_encoder.h"
#include "pipeline/processing/compress.h"
#include "pipeline/processing/encode_steps.h"
#include "pipeline/processing/output_format.h"

namespace sw {
namespace {

const std::string kData = std::string(SHRINKWELL_TEST_DATA) + "/jpeg/";

// Detail that changes from band to band, so that sampled trials have something to miss.
TBitmap32 Busy(int width, int height) {
  TBitmap32 b(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double f = 0.05 + 0.3 * ((y / 48) % 4);
      const auto v = static_cast<std::uint8_t>(128 + 100 * std::sin(x * f) * std::cos(y * 0.11));
      b.Pixel(x, y) = Color32(v, static_cast<std::uint8_t>((x * 7 + y * 3) % 256),
                              static_cast<std::uint8_t>(255 - v / 2));
    }
  }
  return b;
}

void Decode(OutputFormat format, const std::vector<std::uint8_t>& file, TBitmap32& picture,
            TEmbeddedData* embedded) {
  if (format == OutputFormat::Webp) {
    ReadWebpMemory(file.data(), file.size(), "result", picture, embedded);
  } else {
    ReadHeifMemory(file.data(), file.size(), "result", picture, embedded);
  }
}

// The lowest quality above q whose file differs from q's.
int NextQuality(OutputFormat format, int q) {
  int next = q + 1;
  if (format == OutputFormat::Avif) {
    while (next < 100 && AvifLevel(next) == AvifLevel(q)) ++next;
  }
  return next;
}

TEST(CompressFormats, EveryFormatStaysUnderTheLimitWithItsMetadata) {
  // Tall enough that both encoders' trials encode a sample of the rows.
  const TBitmap32 picture = Busy(160, 1088);
  TimgData source;
  ASSERT_TRUE(source.ReadMetadata(kData + "Nikon_D70.jpg"));
  struct Case {
    OutputFormat format;
    int limitKB;
  };
  const Case cases[] = {
      {OutputFormat::Webp, 28}, {OutputFormat::Webp, 40}, {OutputFormat::Webp, 60},
      {OutputFormat::Avif, 16}, {OutputFormat::Avif, 30}, {OutputFormat::Avif, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(OutputFormatName(c.format)) + " " + std::to_string(c.limitKB));
    TimgData metadata = source;
    CompressOptions options;
    options.format = c.format;
    options.limit = {true, c.limitKB, 90};
    const CompressResult result = CompressPicture(picture, metadata, true, options);
    ASSERT_GT(result.quality, 10);
    ASSERT_LT(result.quality, 100);
    EXPECT_LE(result.Size(), c.limitKB * 1024);
    EXPECT_GT(result.metadataBytes, 4000);  // the EXIF block (maker notes) and the XMP packet
    // The next quality that gives another file no longer fits, and the chosen file is the
    // one a single encode at its quality gives (with the metadata as the limit left it).
    TimgData again = metadata;
    options.limit = {false, 0, NextQuality(c.format, result.quality)};
    EXPECT_GT(CompressPicture(picture, again, true, options).Size(), c.limitKB * 1024);
    again = metadata;
    options.limit = {false, 0, result.quality};
    EXPECT_EQ(CompressPicture(picture, again, true, options).bytes, result.bytes);

    TBitmap32 decoded;
    TEmbeddedData embedded;
    Decode(c.format, result.bytes, decoded, &embedded);
    ASSERT_EQ(decoded.Width(), picture.Width());
    ASSERT_EQ(decoded.Height(), picture.Height());
    EXPECT_NEAR(GreenOf(decoded.Pixel(80, 500)), GreenOf(picture.Pixel(80, 500)), 24);
    EXPECT_EQ(embedded.exif, metadata.ExifBlock());
  }
}

// A limit that cannot be met gives the file at quality 10, over the limit, as for JPEG.
TEST(CompressFormats, UnreachableLimitEndsAtTheLowestQuality) {
  // Noise: nothing to predict, so that even the lowest quality takes more than a kilobyte; odd
  // sides, which 4:2:0 has to round.
  TBitmap32 picture(161, 157);
  std::uint32_t seed = 12345;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      picture.Pixel(x, y) = Color32(seed >> 24, seed >> 16, seed >> 8);
    }
  }
  for (const OutputFormat format : {OutputFormat::Webp, OutputFormat::Avif}) {
    SCOPED_TRACE(OutputFormatName(format));
    CompressOptions options;
    options.format = format;
    options.limit = {true, 1, 90};
    TimgData none;
    const CompressResult result = CompressPicture(picture, none, false, options);
    EXPECT_EQ(result.quality, 10);
    EXPECT_GT(result.Size(), 1024);
    TBitmap32 decoded;
    Decode(format, result.bytes, decoded, nullptr);
    EXPECT_EQ(decoded.Width(), 161);
    EXPECT_EQ(decoded.Height(), 157);
  }
}

// Each output format's row agrees with itself and with the readers: its encoder's file is
// recognised by content as the input format of its title, whose extensions hold its own, and
// its decoder gives the picture back; its name reads back as the format.
TEST(OutputFormatTable, EncoderReaderNameAndExtensionAgree) {
  const TBitmap32 picture = Busy(96, 64);
  for (const OutputFormat format : kOutputFormats) {
    const OutputFormatRow& row = OutputFormatOf(format);
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.format, format);
    OutputFormat byName = format == OutputFormat::Jpeg ? OutputFormat::Webp : OutputFormat::Jpeg;
    ASSERT_TRUE(OutputFormatByName(row.title, byName));
    EXPECT_EQ(byName, format);
    EXPECT_EQ(std::string(row.mimeType).substr(0, 6), "image/");

    const auto steps = row.encoder(TEncodeInput{picture, nullptr, false});
    ASSERT_GT(steps->Final(80), 0);
    const std::vector<std::uint8_t> file = steps->Take(80);
    const TPictureFormat* input = FormatByContent(file.data(), file.size());
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->name, row.title);
    EXPECT_EQ(FormatByExtension(row.extension), input);

    TBitmap32 decoded;
    row.decode(file.data(), file.size(), "result", decoded);
    EXPECT_EQ(decoded.Width(), 96);
    EXPECT_EQ(decoded.Height(), 64);
  }
}

}  // namespace
}  // namespace sw
