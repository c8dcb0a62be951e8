#include "run/memory_tuning.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "pipeline/bitmap32.h"

extern char** environ;

namespace sw {
namespace {

// The user's own malloc settings win over ours, in either of glibc's two forms.
TEST(MemoryTuning, LeftAloneWhenTheUserSetMallocTunables) {
  struct Case {
    const char* name;
    const char* tunables;  // GLIBC_TUNABLES, nullptr: unset
    const char* variable;  // one more environment entry, nullptr: none
    bool ours;
  };
  const Case cases[] = {
      {"nothing set", nullptr, nullptr, true},
      {"other tunables only", "glibc.cpu.x86_rep_movsb_threshold=4096", nullptr, true},
      {"empty tunables", "", nullptr, true},
      {"a malloc tunable", "glibc.malloc.arena_max=2", nullptr, false},
      {"a malloc tunable among others",
       "glibc.cpu.x86_rep_movsb_threshold=4096:glibc.malloc.hugetlb=0", nullptr, false},
      {"MALLOC_ARENA_MAX", nullptr, "MALLOC_ARENA_MAX=4", false},
      {"MALLOC_TRIM_THRESHOLD_", nullptr, "MALLOC_TRIM_THRESHOLD_=0", false},
      {"MALLOC_PERTURB_, even empty", nullptr, "MALLOC_PERTURB_=", false},
      {"a name that only starts alike", nullptr, "MALLOCATOR=x", true},
      {"MALLOC_ as a value", nullptr, "X=MALLOC_ARENA_MAX=4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* environment[] = {"HOME=/home/someone", c.variable, nullptr};
    EXPECT_EQ(MallocLeftToUs(c.tunables, environment), c.ours);
  }
  EXPECT_TRUE(MallocLeftToUs(nullptr, nullptr));
}

// The line of the mapping that holds address in /proc/self/smaps that starts with key.
std::string SmapsLine(const void* address, const std::string& key) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind(key, 0) == 0) {
      return line;
    }
  }
  return "";
}

// Where allocations are kept so that the compiler cannot leave them out.
void* volatile kept = nullptr;

int Heaps() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  malloc_info(0, out);
  std::fclose(out);
  int heaps = 0;
  for (std::string_view s(text, size); s.find("<heap nr=") != std::string_view::npos;) {
    s.remove_prefix(s.find("<heap nr=") + 1);
    ++heaps;
  }
  std::free(text);
  return heaps;
}

// What the tuning does, checked in a new process of this test program, whose heap nothing
// has used yet: a buffer of 20 MB comes from the heap, not a mapping of its own; once freed
// it stays for the next file; a second thread allocates from the same heap; a large picture
// buffer is marked for huge pages.
void TunedHeapOrExit() {
  if (!TuneMemory()) {
    std::fputs("not tuned\n", stderr);
    std::exit(1);
  }
  const struct mallinfo2 before = mallinfo2();
  kept = std::malloc(20 << 20);
  if (mallinfo2().hblks != before.hblks) {
    std::fputs("20 MB got a mapping of its own\n", stderr);
    std::exit(2);
  }
  std::free(kept);
  if (mallinfo2().arena < (20u << 20)) {
    std::fputs("the heap was given back\n", stderr);
    std::exit(3);
  }
  std::thread([] {
    kept = std::malloc(1000);
    std::free(kept);
  }).join();
  if (Heaps() != 1) {
    std::fputs("a second heap\n", stderr);
    std::exit(4);
  }
  const TBitmap32 picture(2000, 1500);
  if (SmapsLine(picture.ScanLine(750), "VmFlags:").find(" hg") == std::string::npos) {
    std::fputs("no huge pages asked for\n", stderr);
    std::exit(5);
  }
  std::exit(0);
}

TEST(MemoryTuning, TunesTheHeapOfTheRunningProgram) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  EXPECT_FALSE(TuneMemory());  // the sanitizers' allocator is not glibc's
#else
  if (!MallocLeftToUs(std::getenv("GLIBC_TUNABLES"), environ)) {
    GTEST_SKIP() << "the tests run with malloc settings of their own";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, not a copy of this one
  EXPECT_EXIT(TunedHeapOrExit(), testing::ExitedWithCode(0), "");
  // Not tuned, the same program fails the check: it is not one that always passes.
  EXPECT_EXIT(
      {
        kept = std::malloc(1);  // glibc's defaults in force
        const struct mallinfo2 before = mallinfo2();
        kept = std::malloc(20 << 20);
        std::exit(mallinfo2().hblks != before.hblks ? 2 : 0);
      },
      testing::ExitedWithCode(2), "");
#endif
}

}  // namespace
}  // namespace sw
