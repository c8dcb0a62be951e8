#include "pipeline/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include "../thread_starts.h"
#include "decorations/gaussian_blur.h"
#include "pipeline/processing/resample.h"

namespace sw {
namespace {

// A pool of n threads, used by ParallelRanges on the test's thread while it lives.
struct ThreadLimit {
  explicit ThreadLimit(int n) : pool(n), use(pool) {}
  TThreadPool pool;
  TThreadPool::Use use;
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

// Threads are started with the pool, never by a call; without a pool, work stays on the
// calling thread.
TEST(Parallel, CallsStartNoThreads) {
  const long before = test::ThreadsStarted();
  std::thread([] {}).join();  // the count sees threads of any origin
  ASSERT_EQ(test::ThreadsStarted(), before + 1);
  std::atomic<int> sum{0};
  const auto add = [&](int from, int to) {
    for (int i = from; i < to; ++i) sum += i;
  };
  ParallelRanges(0, 1000, 1, add);
  EXPECT_EQ(sum.load(), 499500);
  EXPECT_EQ(TThreadPool::Current(), nullptr);
  {
    ThreadLimit limit(3);
    EXPECT_EQ(TThreadPool::Current(), &limit.pool);
    EXPECT_EQ(test::ThreadsStarted(), before + 4);
    for (int call = 0; call < 50; ++call) ParallelRanges(0, 1000, 1, add);
    EXPECT_EQ(test::ThreadsStarted(), before + 4);
  }
  EXPECT_EQ(TThreadPool::Current(), nullptr);
  EXPECT_EQ(sum.load(), 51 * 499500);
}

// Ends the test program when f has not finished in a long time: a deadlock would otherwise
// hang the suite in a pool's destructor.
void FinishesOrEnds(std::future<void>& f) {
  if (f.wait_for(std::chrono::minutes(2)) == std::future_status::ready) return f.get();
  std::fputs("deadlock: nested parallel work did not finish\n", stderr);
  std::_Exit(1);
}

// Parallel work inside parallel work inside pool tasks, with every thread of the pool busy:
// each call finishes on its own caller, every item is done once, and nothing runs outside
// the pool's threads.
TEST(Parallel, NestedCallsOnABusyPoolNeitherWaitNorAddThreads) {
  for (const int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    TThreadPool pool(threads);
    const long before = test::ThreadsStarted();
    std::vector<std::atomic<int>> seen(40 * 30 * 20);
    std::mutex mutex;
    std::set<std::thread::id> workers;
    std::atomic<int> left{threads};
    std::promise<void> done;
    for (int task = 0; task < threads; ++task) {
      pool.Submit([&, task] {
        ParallelRanges(0, 40, 1, [&](int a0, int a1) {
          for (int a = a0; a < a1; ++a) {
            ParallelRanges(0, 30, 1, [&](int b0, int b1) {
              for (int b = b0; b < b1; ++b) {
                ParallelRanges(0, 20, 1, [&](int c0, int c1) {
                  {
                    const std::lock_guard lock(mutex);
                    workers.insert(std::this_thread::get_id());
                  }
                  // Each task marks the items of its own share of the last range.
                  for (int c = c0; c < c1; ++c) {
                    if (c % threads == task)
                      ++seen[static_cast<std::size_t>((a * 30 + b) * 20 + c)];
                  }
                });
              }
            });
          }
        });
        if (--left == 0) done.set_value();
      });
    }
    std::future<void> finished = done.get_future();
    FinishesOrEnds(finished);
    for (const auto& s : seen) ASSERT_EQ(s.load(), 1);
    EXPECT_LE(workers.size(), static_cast<std::size_t>(threads));
    EXPECT_FALSE(workers.contains(std::this_thread::get_id()));
    EXPECT_EQ(test::ThreadsStarted(), before);
  }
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
