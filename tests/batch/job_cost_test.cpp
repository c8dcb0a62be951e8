#include "batch/job_cost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../pipeline/jpeg_fixtures.h"
#include "../test_folder.h"
#include "pipeline/formats/jpeg_codec.h"

namespace sw {
namespace {

std::string Segment(int marker, std::size_t payload) {
  std::string s = {'\xFF', static_cast<char>(marker), static_cast<char>((payload + 2) >> 8),
                   static_cast<char>((payload + 2) & 0xFF)};
  return s + std::string(payload, '\0');
}

// A frame header of width x height after the segments given.
std::string JpegHead(const std::string& before, int frame, int width, int height) {
  const std::string sof = {'\xFF', static_cast<char>(frame), 0, 17, 8,
                           static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                           static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), 3};
  return std::string("\xFF\xD8", 2) + before + sof + std::string(15, '\0');
}

TEST(JobCost, JpegByPixelsAndProgressionOthersByBytes) {
  test::TempFolder folder;
  WriteJpegFile(test::TwoBandPicture(400, 300), folder.File("flat.jpg"), 50);
  std::string noisy = JpegHead(Segment(0xE1, 65533) + std::string(3, '\xFF'), 0xC0, 400, 300);
  noisy += std::string(200000, '\x55');  // coded data of a busier picture
  folder.Write("busy.jpg", noisy);
  folder.Write("progressive.jpg", JpegHead(Segment(0xE0, 14), 0xC2, 400, 300));
  folder.Write("cut.jpg", std::string("\xFF\xD8\xFF\xE1\x10\x00", 6));
  folder.Write("small.png", std::string(1000, 'p'));
  folder.Write("large.png", std::string(2000, 'p'));

  const double flat = EstimatedJobCost(folder.File("flat.jpg"));
  EXPECT_GT(flat, 0);
  // The same pixels cost the same whatever the coded data and segments before the frame.
  EXPECT_DOUBLE_EQ(EstimatedJobCost(folder.File("busy.jpg")), flat);
  EXPECT_GT(EstimatedJobCost(folder.File("progressive.jpg")), 4 * flat);
  // Without a frame header (a cut JPEG, another format), the bytes count.
  EXPECT_DOUBLE_EQ(EstimatedJobCost(folder.File("large.png")),
                   2 * EstimatedJobCost(folder.File("small.png")));
  EXPECT_DOUBLE_EQ(EstimatedJobCost(folder.File("cut.jpg")),
                   6 * EstimatedJobCost(folder.File("small.png")) / 1000);
  EXPECT_EQ(EstimatedJobCost(folder.File("missing.jpg")), 0);
  EXPECT_EQ(EstimatedJobCost(folder.Path()), 0);
}

}  // namespace
}  // namespace sw
