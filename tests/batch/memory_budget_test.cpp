#include "batch/memory_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/job.h"
#include "batch/job_cost.h"
#include "pipeline/formats/format_table.h"
#include "pipeline/formats/picture_header.h"

namespace sw {
namespace {

constexpr std::uint64_t MB = 1 << 20;

// Jobs offered in list order, each started when the budget lets it and the ones before it
// have started (a queue, as the file delivered next waits for nobody); a job ends when the
// next one cannot start. Gives the jobs running together, as "a+b", in the order they ran.
std::vector<std::string> Schedule(std::uint64_t budget, const std::vector<std::uint64_t>& jobs) {
  TMemoryBudget b(budget);
  std::vector<std::string> rounds;
  std::size_t next = 0;
  std::vector<std::size_t> running;
  while (next < jobs.size()) {
    while (next < jobs.size() && b.MayStart(jobs[next])) {
      b.Started(jobs[next]);
      running.push_back(next++);
    }
    std::string round;
    for (const std::size_t i : running) round += (round.empty() ? "" : "+") + std::to_string(i);
    rounds.push_back(round);
    EXPECT_EQ(b.Alone(), running.size() == 1 && jobs[running[0]] > budget) << round;
    EXPECT_EQ(b.Running(), static_cast<int>(running.size()));
    for (const std::size_t i : running) b.Ended(jobs[i]);
    running.clear();
    EXPECT_EQ(b.Reserved(), 0u);
  }
  return rounds;
}

TEST(MemoryBudget, AdmitsWhatFitsAndRunsALargerJobAlone) {
  struct Case {
    const char* name;
    std::uint64_t budget;
    std::vector<std::uint64_t> jobs;
    std::vector<std::string> rounds;
  };
  const Case cases[] = {
      {"three of four fit", 100, {30, 30, 30, 30}, {"0+1+2", "3"}},
      {"exactly the budget", 100, {50, 50, 1}, {"0+1", "2"}},
      {"one byte over", 100, {50, 51, 49}, {"0", "1+2"}},
      {"above the budget runs alone", 100, {10, 150, 10, 10}, {"0", "1", "2+3"}},
      {"two above the budget", 100, {150, 101, 100}, {"0", "1", "2"}},
      {"all fit", 1000, {100, 200, 300, 400}, {"0+1+2+3"}},
      {"a budget of nothing", 0, {1, 1}, {"0", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Schedule(c.budget, c.jobs), c.rounds);
  }
}

TEST(MemoryBudget, NothingStartsBesideAJobAboveTheBudget) {
  TMemoryBudget b(100);
  EXPECT_TRUE(b.MayStart(500));  // nothing runs: any job may start
  b.Started(500);
  EXPECT_TRUE(b.Alone());
  EXPECT_FALSE(b.MayStart(0));
  EXPECT_FALSE(b.MayStart(1));
  b.Ended(500);
  EXPECT_FALSE(b.Alone());
  b.Started(40);
  EXPECT_FALSE(b.MayStart(101));  // waits until the running job ends
  EXPECT_TRUE(b.MayStart(60));
  EXPECT_FALSE(b.MayStart(61));
}

TEST(MemoryBudget, LimitFromTheSettings) {
  EXPECT_EQ(MemoryBudgetOf(512), 512 * MB);
  EXPECT_EQ(MemoryBudgetOf(0), DefaultMemoryBudget());
  EXPECT_EQ(MemoryBudgetOf(-3), DefaultMemoryBudget());
  EXPECT_GE(DefaultMemoryBudget(), 64 * MB);
}

TPictureHeader Header(const char* format, std::int64_t width, std::int64_t height,
                      std::uint64_t bytes = 100000) {
  TPictureHeader header;
  for (const TPictureFormat& f : PictureFormats()) {
    if (std::string(f.name) == format) header.format = &f;
  }
  header.width = width;
  header.height = height;
  header.fileBytes = bytes;
  return header;
}

// The estimate follows what the job will hold: the decoded picture (a JPEG decoded at the DCT
// scale its place allows), the canvas, a copy for "Downscale", the encoder.
TEST(MemoryBudget, EstimateFollowsWhatTheJobHolds) {
  JobSettings plain;
  JobSettings fit = plain;
  fit.main.resize = true;
  fit.main.resizeWidth = fit.main.resizeHeight = 1600;
  JobSettings downscale = plain;
  downscale.main.reduce = true;
  downscale.main.reduceToKB = 300;
  downscale.main.downscale = true;
  JobSettings avif = plain;
  avif.main.format = OutputFormat::Avif;

  // A 400-megapixel picture kept at its size holds at least one picture of 1.6 GB.
  const std::uint64_t huge = EstimatedJobMemory(Header("PNG", 20000, 20000), plain);
  EXPECT_GE(huge, 1600 * 1000 * 1000ull);
  EXPECT_LT(huge, 8000 * MB);
  // Reduced into a small box, a JPEG is decoded at an eighth of its sides; a PNG is not.
  const std::uint64_t jpegFit = EstimatedJobMemory(Header("JPEG", 20000, 20000), fit);
  const std::uint64_t pngFit = EstimatedJobMemory(Header("PNG", 20000, 20000), fit);
  EXPECT_LT(jpegFit * 4, pngFit);
  EXPECT_GE(pngFit, 1600 * 1000 * 1000ull);
  // With the internal encoder path a JPEG is decoded at its full size.
  fit.main.internalJpeg = true;
  EXPECT_GE(EstimatedJobMemory(Header("JPEG", 20000, 20000), fit), 1600 * 1000 * 1000ull);
  // Scaling down keeps copies besides the canvas; AV1 needs more than JPEG.
  EXPECT_GT(EstimatedJobMemory(Header("PNG", 20000, 20000), downscale), huge);
  EXPECT_GT(EstimatedJobMemory(Header("PNG", 4000, 3000), avif),
            EstimatedJobMemory(Header("PNG", 4000, 3000), plain));
  // Without a size from the header, the file's bytes count.
  EXPECT_LT(EstimatedJobMemory(Header("PNG", 0, 0, 1000), plain),
            EstimatedJobMemory(Header("PNG", 0, 0, 10 * MB), plain));
}

}  // namespace
}  // namespace sw
