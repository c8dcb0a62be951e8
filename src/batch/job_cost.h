#pragma once

#include <string>

namespace sw {

// A rough guess of what converting a file costs, in nanoseconds of one core, from its size on
// disk and, for a JPEG, its frame header: decoding dominates a job, a progressive JPEG decodes
// about five times slower than a baseline one of the same pixels, and other formats decode at
// roughly the speed of their bytes. Used only to start the dearest files of a run first, so
// that no core waits at the end while one large file converts; results never depend on it.
// 0 for a file that cannot be read.
double EstimatedJobCost(const std::string& fileName);

}  // namespace sw
