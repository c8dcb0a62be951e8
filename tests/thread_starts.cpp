#include "thread_starts.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace {
std::atomic<long> started{0};
}  // namespace

// Defined in the executable, this one comes before the C library's for every caller, among
// them std::thread in libstdc++; it hands over to the next definition (the C library's, or a
// sanitizer's).
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) __THROWNL {
  using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto next = reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  const int result = next(thread, attributes, start, argument);
  if (result == 0) started.fetch_add(1, std::memory_order_relaxed);
  return result;
}

namespace sw::test {

long ThreadsStarted() {
  return started.load(std::memory_order_relaxed);
}

}  // namespace sw::test
