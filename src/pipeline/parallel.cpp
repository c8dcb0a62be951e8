#include "pipeline/parallel.h"

#include <atomic>
#include <exception>
#include <memory>

namespace sw {
namespace {

thread_local TThreadPool* tCurrent = nullptr;

// The parts of one ParallelRanges call. Threads claim parts by number; the caller waits only
// for parts that a thread has claimed and is running, never for a queued task, so it cannot
// wait on a pool whose threads are all busy. A helper task that runs after every part was
// claimed touches nothing but this block, which it keeps alive itself.
struct TParts {
  TParts(int count, void (*c)(void*, int), void* ctx)
      : parts(count), call(c), context(ctx), errors(static_cast<std::size_t>(count)) {}

  // Runs parts until none is left to claim.
  void Work() {
    for (;;) {
      const int part = next.fetch_add(1, std::memory_order_relaxed);
      if (part >= parts) return;
      try {
        call(context, part);
      } catch (...) {
        errors[static_cast<std::size_t>(part)] = std::current_exception();
      }
      const std::lock_guard lock(mutex);
      if (++finished == parts) done.notify_all();
    }
  }

  const int parts;
  void (*const call)(void*, int);
  void* const context;
  std::vector<std::exception_ptr> errors;
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable done;
  int finished = 0;
};

}  // namespace

int ThreadBudget(int requested) {
  if (requested <= 0) requested = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(requested, 1, TThreadPool::kMaxThreads);
}

TThreadPool::TThreadPool(int threads) {
  const int count = ThreadBudget(threads);
  threads_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Serve(); });
}

TThreadPool::~TThreadPool() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void TThreadPool::Submit(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

TThreadPool* TThreadPool::Current() {
  return tCurrent;
}

TThreadPool::Use::Use(TThreadPool& pool) : previous_(tCurrent) {
  tCurrent = &pool;
}

TThreadPool::Use::~Use() {
  tCurrent = previous_;
}

void TThreadPool::Serve() {
  tCurrent = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    if (ending_) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // its captures are released before the lock is taken again
    lock.lock();
  }
}

namespace parallel_detail {

void RunParts(TThreadPool& pool, int parts, void (*call)(void*, int), void* context) {
  const auto block = std::make_shared<TParts>(parts, call, context);
  for (int i = 1; i < parts; ++i) pool.Submit([block] { block->Work(); });
  block->Work();
  {
    std::unique_lock lock(block->mutex);
    block->done.wait(lock, [&] { return block->finished == parts; });
  }
  for (const std::exception_ptr& error : block->errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace parallel_detail
}  // namespace sw
