#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sw {

// The threads of one thread budget, started once and kept until the pool ends: a batch run's
// workers and the parts of ParallelRanges are tasks on them, so that nothing starts a thread
// per call and nested parallel work never asks for more threads than the budget.
class TThreadPool {
 public:
  static constexpr int kMaxThreads = 64;

  // threads: 0 for one per processor; kept within 1 and kMaxThreads.
  explicit TThreadPool(int threads = 0);
  // Tasks still queued are dropped (their captures released); running ones are waited for.
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  int Size() const { return static_cast<int>(threads_.size()); }

  // Queues a task for the next free thread of the pool, first in, first out. A task must not
  // throw and must not wait for a task queued after it (it might be the only thread).
  void Submit(std::function<void()> task);

  // The pool ParallelRanges uses on the calling thread: the pool of a pool thread, else the
  // one a Use in force on this thread names; nullptr when there is none, and parallel work
  // then runs on the calling thread alone.
  static TThreadPool* Current();

  // Makes a pool the calling thread's current one while it lives; the one before comes back
  // at its end. For threads outside the pool that run jobs (a window's preview, a test).
  class Use {
   public:
    explicit Use(TThreadPool& pool);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    TThreadPool* previous_;
  };

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

// The threads a budget of `requested` means: one per processor for 0 or less, at most
// TThreadPool::kMaxThreads.
int ThreadBudget(int requested);

namespace parallel_detail {
// Runs call(context, part) for every part in [0, parts) on the calling thread and on free
// threads of pool, and rethrows the exception of the first part (in part order) that threw.
void RunParts(TThreadPool& pool, int parts, void (*call)(void*, int), void* context);
}  // namespace parallel_detail

// Splits [begin, end) into contiguous parts and runs work(partBegin, partEnd) on each: one part
// per thread of the calling thread's pool (TThreadPool::Current) when there are at least
// minPerPart items per part, else all of it at once. The calling thread works on the parts
// itself and is helped by the pool's free threads, so a call from within a pool task neither
// waits for a busy pool nor adds threads: with every thread busy it does all parts itself.
// The parts must be independent of each other, so the result is the same whatever the number
// of threads. An exception of any part is rethrown here.
template <class Work>
void ParallelRanges(int begin, int end, int minPerPart, Work work) {
  const int items = end - begin;
  TThreadPool* pool = TThreadPool::Current();
  const int threads = pool != nullptr ? pool->Size() : 1;
  const int parts = std::clamp(items / std::max(minPerPart, 1), 1, threads);
  if (parts <= 1) {
    work(begin, end);
    return;
  }
  struct TContext {
    Work& work;
    int begin, items, parts;
  } context{work, begin, items, parts};
  const auto call = [](void* c, int part) {
    const TContext& t = *static_cast<TContext*>(c);
    const auto bound = [&t](int p) {
      return t.begin + static_cast<int>(std::int64_t{t.items} * p / t.parts);
    };
    t.work(bound(part), bound(part + 1));
  };
  parallel_detail::RunParts(*pool, parts, call, &context);
}

}  // namespace sw
