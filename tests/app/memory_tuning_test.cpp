#include "app/memory_tuning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace sw {
namespace {

// The started program gives programs it starts the environment the user gave it.
TEST(MemoryTuning, EnvironmentAsTheUserGaveIt) {
  struct Case {
    const char* name;
    const char* restarted;  // nullptr: not started again
    const char* tunables;
    const char* expected;  // nullptr: unset
  };
  const Case cases[] = {
      {"user had none", "-", "glibc.malloc.hugetlb=1", nullptr},
      {"user had some", "=glibc.cpu.x86_rep_movsb_threshold=4096", "glibc.cpu.x86_rep_movsb_threshold=4096:glibc.malloc.arena_max=1",
       "glibc.cpu.x86_rep_movsb_threshold=4096"},
      {"user had an empty value", "=", "glibc.malloc.hugetlb=1", ""},
      {"not started again: left alone", nullptr, "glibc.cpu.x86_rep_movsb_threshold=4096", "glibc.cpu.x86_rep_movsb_threshold=4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.restarted != nullptr) {
      setenv("SHRINKWELL_RESTARTED", c.restarted, 1);
    } else {
      unsetenv("SHRINKWELL_RESTARTED");
    }
    setenv("GLIBC_TUNABLES", c.tunables, 1);
    RestoreEnvironmentAfterRestart();
    EXPECT_EQ(std::getenv("SHRINKWELL_RESTARTED"), nullptr);
    const char* now = std::getenv("GLIBC_TUNABLES");
    if (c.expected == nullptr) {
      EXPECT_EQ(now, nullptr);
    } else {
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(std::string(now), c.expected);
    }
  }
  unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace sw
