// Files written with retained EXIF data, checked by exiftool's validator: the output may
// carry no warning that its source did not already have.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "test_folder.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/metadata.h"

namespace sw {
namespace {

const std::string kData = std::string(SHRINKWELL_TEST_DATA) + "/jpeg/";
const char* const kExiftool = "/usr/bin/exiftool";

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

std::set<std::string> Warnings(const std::string& file) {
  const std::string report =
      RunCommand(std::string(kExiftool) + " -validate -warning -a -s '" + file + "' 2>&1");
  std::set<std::string> warnings;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    if (line.rfind("Warning", 0) == 0) warnings.insert(line);
    start = end + 1;
  }
  return warnings;
}

// The top-left part of the picture, half as wide and half as high.
TBitmap32 HalfCrop(const TBitmap32& picture) {
  TBitmap32 half(std::max(1, picture.Width() / 2), std::max(1, picture.Height() / 2));
  half.CopyFrom(0, 0, picture);
  return half;
}

TEST(MetadataExiftool, RetainedExifValidatesLikeItsSource) {
  if (!std::filesystem::exists(kExiftool)) GTEST_SKIP() << "exiftool is not installed";
  // The harness sees warnings at all: this source has four.
  ASSERT_EQ(Warnings(kData + "Nikon_D70.jpg").size(), 4u);
  test::TempFolder folder;
  for (const char* name : {"Canon_40D.jpg", "Fujifilm_FinePix_E500.jpg", "Nikon_D70.jpg",
                           "iptc.jpg", "hopper_orientation_6.jpg", "pil_sample_cmyk.jpg"}) {
    SCOPED_TRACE(name);
    const std::string source = kData + name;
    TimgData store;
    ASSERT_TRUE(store.ReadMetadata(source));
    TBitmap32 picture;
    ReadJpegFile(&picture, source);
    const TBitmap32 half = HalfCrop(picture);
    const std::string output = folder.File(name);
    // As a conversion does: the thumbnail is made anew from the written picture.
    store.RenewThumbnail(half);
    store.WriteExifJpeg(half, 85, true, output);

    const std::set<std::string> before = Warnings(source);
    for (const std::string& warning : Warnings(output)) {
      EXPECT_TRUE(before.count(warning) == 1) << "new: " << warning;
    }
    // XMP (titles, rights, editing history) travels with the rest.
    const std::string xmp = std::string(kExiftool) + " -XMP:all -s -s '";
    EXPECT_EQ(RunCommand(xmp + output + "'"), RunCommand(xmp + source + "'"));
    if (store.HasThumbnail()) {
      const std::string size =
          RunCommand(std::string(kExiftool) + " -b -ThumbnailImage '" + output + "' | " +
                     kExiftool + " -s3 -ImageSize -");
      // The written picture's proportions, never larger than it or than kThumbnailSide.
      const double scale =
          std::min(1.0, static_cast<double>(kThumbnailSide) / std::max(half.Width(), half.Height()));
      const int w = static_cast<int>(half.Width() * scale + 0.5);
      const int h = static_cast<int>(half.Height() * scale + 0.5);
      EXPECT_EQ(size, std::to_string(w) + "x" + std::to_string(h) + "\n");
    }
    if (store.StoredWidth() > 0) {
      const std::string width =
          RunCommand(std::string(kExiftool) + " -s3 -ExifImageWidth '" + output + "'");
      EXPECT_EQ(width, std::to_string(half.Width()) + "\n");
    }
  }
}

}  // namespace
}  // namespace sw
