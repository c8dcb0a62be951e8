#include "app/memory_tuning.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace sw {
namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
// One heap for all threads, kept between files (the peak of one file is held, not more);
// buffers up to 32 MB (glibc's most) from it; huge pages where the system gives them on
// request.
constexpr const char* kTunable =
    "glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=33554432:"
    "glibc.malloc.trim_threshold=1073741824:glibc.malloc.hugetlb=1";
// Set in the started program: "-" when the user had no tunables, else "=" and theirs.
constexpr const char* kRestarted = "SHRINKWELL_RESTARTED";

constexpr bool kPlainGlibcMalloc =
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

}  // namespace

void RestartWithMemoryTuning(char** argv) {
  if (!kPlainGlibcMalloc || argv == nullptr || argv[0] == nullptr) return;
  // Once only: a system that drops the tunable (a privileged program) would otherwise start
  // the program again and again.
  if (std::getenv(kRestarted) != nullptr) return;
  const char* mine = std::getenv(kTunables);
  const std::string theirs = mine != nullptr ? mine : "";
  if (theirs.find("glibc.malloc.") != std::string::npos) return;
  const std::string restarted = mine != nullptr ? "=" + theirs : "-";
  const std::string tunables = theirs.empty() ? kTunable : theirs + ":" + kTunable;
  if (setenv(kRestarted, restarted.c_str(), 1) != 0) return;
  if (setenv(kTunables, tunables.c_str(), 1) == 0) execv("/proc/self/exe", argv);
  // Not started again (no /proc, the program file gone): go on as we are.
  RestoreEnvironmentAfterRestart();
}

void RestoreEnvironmentAfterRestart() {
  const char* restarted = std::getenv(kRestarted);
  if (restarted == nullptr) return;
  const std::string value = restarted;
  unsetenv(kRestarted);
  if (value == "-") {
    unsetenv(kTunables);
  } else if (!value.empty() && value[0] == '=') {
    setenv(kTunables, value.c_str() + 1, 1);
  }
}

}  // namespace sw
