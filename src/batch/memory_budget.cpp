/*
 * Turns the memory setting into bytes and books the running jobs' estimates; Ended needs the same
 * estimate that Started got.
 */
#include "batch/memory_budget.h"

#include <unistd.h>

namespace sw {

std::uint64_t DefaultMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 4;
}

std::uint64_t MemoryBudgetOf(int memoryLimitMB) {
  if (memoryLimitMB <= 0) return DefaultMemoryBudget();
  return static_cast<std::uint64_t>(memoryLimitMB) << 20;
}

void TMemoryBudget::Started(std::uint64_t estimate) {
  ++running_;
  reserved_ += estimate;
  // MayStart checks alone_ before it subtracts, so that a reserved_ above bytes_ does not wrap the
  // unsigned difference.
  if (estimate > bytes_) alone_ = true;
}

void TMemoryBudget::Ended(std::uint64_t estimate) {
  --running_;
  reserved_ -= estimate;
  if (estimate > bytes_) alone_ = false;
}

}  // namespace sw
