#pragma once

#include <cstdint>

namespace sw {

// The memory a run's jobs may hold at once when the settings name none ("MemoryLimitMB" 0 or
// missing): a quarter of the physical memory, 1 GB when that cannot be found out.
std::uint64_t DefaultMemoryBudget();

// The budget for a "MemoryLimitMB" value: that many MB (of 1048576 bytes), or the default
// for 0 and less.
std::uint64_t MemoryBudgetOf(int memoryLimitMB);

// Which jobs of a run may start, by their estimated peak memory (EstimatedJobMemory): a job
// starts when its estimate fits the part of the budget the running jobs have left. A job
// estimated above the whole budget runs alone: it starts only when no other job runs, and no
// other starts while it runs. When no job runs, any job may start, so a run always goes on.
// Not thread-safe: the run's pool calls it under its lock.
class TMemoryBudget {
 public:
  explicit TMemoryBudget(std::uint64_t bytes) : bytes_(bytes) {}

  bool MayStart(std::uint64_t estimate) const {
    if (running_ == 0) return true;
    if (alone_ || estimate > bytes_) return false;
    return estimate <= bytes_ - reserved_;
  }
  // A job of that estimate started (MayStart was true) or ended.
  void Started(std::uint64_t estimate);
  void Ended(std::uint64_t estimate);

  std::uint64_t Bytes() const { return bytes_; }
  std::uint64_t Reserved() const { return reserved_; }  // by the running jobs
  int Running() const { return running_; }
  bool Alone() const { return alone_; }  // a job above the budget runs

 private:
  std::uint64_t bytes_;
  std::uint64_t reserved_ = 0;
  int running_ = 0;
  bool alone_ = false;
};

}  // namespace sw
