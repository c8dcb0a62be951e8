#include "pipeline/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>

#include "decorations/gaussian_blur.h"
#include "pipeline/processing/resample.h"

namespace sw {
namespace {

// Restores the thread limit when a test ends.
struct ThreadLimit {
  explicit ThreadLimit(int n) { maxParallelThreads = n; }
  ~ThreadLimit() { maxParallelThreads = 0; }
};

TEST(Parallel, PartsCoverTheRangeOnceAndErrorsComeBack) {
  ThreadLimit limit(4);
  std::vector<std::atomic<int>> seen(1000);
  ParallelRanges(0, 1000, 10, [&](int from, int to) {
    for (int i = from; i < to; ++i) ++seen[static_cast<std::size_t>(i)];
  });
  for (const auto& s : seen) ASSERT_EQ(s.load(), 1);
  EXPECT_THROW(ParallelRanges(0, 1000, 10,
                              [](int from, int) {
                                if (from > 0) throw std::runtime_error("part failed");
                              }),
               std::runtime_error);
}

TBitmap32 Noise(int width, int height) {
  TBitmap32 b(width, height);
  std::mt19937 random(11);
  for (int i = 0; i < width * height; ++i) b.Bits()[i] = random();
  return b;
}

TEST(Parallel, FiltersGiveTheSameResultOnAnyNumberOfThreads) {
  const TBitmap32 source = Noise(900, 700);
  TBitmap32 resampledAlone(400, 330), resampledShared(400, 330);
  TBitmap32 blurredAlone = source, blurredShared = source;
  {
    ThreadLimit limit(1);
    ResampleLanczos(source, resampledAlone, 0, 0, 400, 311);
    GaussianBlur(blurredAlone, 4);
  }
  {
    ThreadLimit limit(4);
    ResampleLanczos(source, resampledShared, 0, 0, 400, 311);
    GaussianBlur(blurredShared, 4);
  }
  EXPECT_EQ(resampledAlone, resampledShared);
  EXPECT_EQ(blurredAlone, blurredShared);
}

}  // namespace
}  // namespace sw
