#pragma once

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace sw {

// The most threads ParallelRanges uses; 0 means one per processor. Tests set it to compare
// results across thread counts.
inline int maxParallelThreads = 0;

// Splits [begin, end) into contiguous parts and runs work(partBegin, partEnd) on each, one
// part per processor, when there are at least minPerPart items per part; otherwise runs it
// once on the calling thread. The parts must be independent of each other, so the result is
// the same whatever the number of processors. An exception of any part is rethrown here.
template <class Work>
void ParallelRanges(int begin, int end, int minPerPart, Work work) {
  const int items = end - begin;
  const int processors =
      maxParallelThreads > 0
          ? maxParallelThreads
          : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  const int parts = std::clamp(items / std::max(minPerPart, 1), 1, processors);
  if (parts <= 1) {
    work(begin, end);
    return;
  }
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(parts));
  std::vector<std::thread> helpers;
  const auto bounds = [&](int part) { return begin + static_cast<int>(std::int64_t{items} * part / parts); };
  for (int part = 1; part < parts; ++part) {
    helpers.emplace_back([&, part] {
      try {
        work(bounds(part), bounds(part + 1));
      } catch (...) {
        errors[static_cast<std::size_t>(part)] = std::current_exception();
      }
    });
  }
  try {
    work(bounds(0), bounds(1));
  } catch (...) {
    errors[0] = std::current_exception();
  }
  for (auto& helper : helpers) helper.join();
  for (const auto& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace sw
