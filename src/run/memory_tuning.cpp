#include "run/memory_tuning.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pipeline/bitmap32.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

extern char** environ;

namespace sw {
namespace {

constexpr bool kPlainGlibcMalloc =
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// glibc's own names for the malloc settings it reads from the environment, besides
// GLIBC_TUNABLES: MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_, MALLOC_TRIM_THRESHOLD_,
// MALLOC_TOP_PAD_, MALLOC_MMAP_MAX_, MALLOC_ARENA_TEST, MALLOC_PERTURB_, MALLOC_CHECK_,
// MALLOC_TCACHE_*.
bool IsMallocVariable(std::string_view entry) {
  const std::size_t equals = entry.find('=');
  const std::string_view name = entry.substr(0, equals);
  return name.size() > 7 && name.substr(0, 7) == "MALLOC_";
}

#if defined(__GLIBC__)
// Marks the heap's first part for huge pages before anything uses it, as glibc does with
// each extension of the heap under its huge-page tunable: blocks just under the mapping
// threshold, taken one after the other from the heap's end, span one range of address space
// (no memory yet: nothing is written into them); freed again, they stay with the heap as free
// space below the trim threshold, and the mark stays with the range. Only blocks that follow
// each other directly are marked (a heap that cannot grow in place continues elsewhere). A
// hint only: nothing happens when the system refuses.
void AdviseHeapHugePages() {
  constexpr std::size_t kBlock = 30 << 20;
  constexpr int kBlocks = 16;  // 480 MB of address space, more than a batch of photos holds
  constexpr std::uintptr_t kHugePage = 2 << 20;
  void* blocks[kBlocks] = {};
  int taken = 0;
  int adjoining = 0;
  for (; taken < kBlocks; ++taken) {
    blocks[taken] = std::malloc(kBlock);
    if (blocks[taken] == nullptr) break;
    const auto at = reinterpret_cast<std::uintptr_t>(blocks[taken]);
    const auto end = taken > 0 ? reinterpret_cast<std::uintptr_t>(blocks[taken - 1]) + kBlock : at;
    if (adjoining == taken && at >= end && at - end < 4096) ++adjoining;
  }
  if (adjoining > 0) {
    const auto from = reinterpret_cast<std::uintptr_t>(blocks[0]);
    const auto to = reinterpret_cast<std::uintptr_t>(blocks[adjoining - 1]) + kBlock;
    const std::uintptr_t first = (from + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = to & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  while (taken > 0) std::free(blocks[--taken]);
}
#endif

}  // namespace

bool MallocLeftToUs(const char* tunables, const char* const* environment) {
  if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.") != nullptr) return false;
  for (const char* const* e = environment; e != nullptr && *e != nullptr; ++e) {
    if (IsMallocVariable(*e)) return false;
  }
  return true;
}

bool TuneMemory() {
  if (!kPlainGlibcMalloc) return false;
  if (!MallocLeftToUs(std::getenv("GLIBC_TUNABLES"), environ)) return false;
#if defined(__GLIBC__)
  // The threshold first: the arena count only matters once threads start.
  if (mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) == 0) return false;
  if (mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024) == 0) return false;
  if (mallopt(M_ARENA_MAX, 1) == 0) return false;
  AdviseHeapHugePages();
  SetHugePagesForLargePictures(true);
  return true;
#else
  return false;
#endif
}

}  // namespace sw
