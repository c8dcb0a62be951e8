#pragma once

#include <cstdint>
#include <string>

#include "batch/job.h"

namespace sw {

struct TPictureHeader;

// A rough guess of what converting a file costs, in nanoseconds of one core, from its size on
// disk and, for a JPEG, its frame header: decoding dominates a job, a progressive JPEG decodes
// about five times slower than a baseline one of the same pixels, and other formats decode at
// roughly the speed of their bytes. Used only to start the dearest files of a run first, so
// that no core waits at the end while one large file converts; results never depend on it.
// 0 for a file that cannot be read.
double EstimatedJobCost(const TPictureHeader& header);
double EstimatedJobCost(const std::string& fileName);

// What a run needs to know of a file before it converts it, from one reading of its header.
struct TJobEstimate {
  double cost = 0;           // EstimatedJobCost
  std::uint64_t memory = 0;  // EstimatedJobMemory
  // Set when the header declares a picture beyond the caps of PictureSizeAllowed: the file is
  // refused with this reason ("<file>": picture size W x H is not supported (the limit is ...)),
  // before anything is decoded.
  std::string refusal;
};
TJobEstimate EstimateJob(const std::string& fileName, const JobSettings& settings);

}  // namespace sw
