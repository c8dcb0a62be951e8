/*
 * Weighs a picture file by its header before it is converted, giving a time guess and, through
 * EstimateJob, either a memory figure or a refusal. EstimateJob reads the header once and hands it
 * to both estimates.
 */
#include "batch/job_cost.h"

#include "pipeline/bitmap32.h"
#include "pipeline/formats/format_table.h"
#include "pipeline/formats/picture_header.h"

namespace sw {
namespace {

constexpr double kBaselineNsPerPixel = 8;
constexpr double kProgressiveNsPerPixel = 40;
constexpr double kOtherNsPerByte = 15;

}  // namespace

double EstimatedJobCost(const TPictureHeader& header) {
  if (header.format == nullptr && header.fileBytes == 0) return 0;
  if (header.format != nullptr && header.format->costByFrame && header.Sized()) {
    // In double, so large sides cannot overflow. 4000 x 3000 pixels cost 96 ms as baseline and 480
    // ms as progressive.
    return double(header.width) * double(header.height) *
           (header.progressive ? kProgressiveNsPerPixel : kBaselineNsPerPixel);
  }
  return static_cast<double>(header.fileBytes) * kOtherNsPerByte;
}

double EstimatedJobCost(const std::string& fileName) {
  return EstimatedJobCost(ReadPictureHeader(fileName));
}

TJobEstimate EstimateJob(const std::string& fileName, const JobSettings& settings) {
  const TPictureHeader header = ReadPictureHeader(fileName);
  TJobEstimate estimate;
  estimate.cost = EstimatedJobCost(header);
  // Sides of 0 or less are left to the reader, which knows what its format means by them.
  if (header.width > 0 && header.height > 0 && !PictureSizeAllowed(header.width, header.height)) {
    // A refused file returns with its cost set and memory still 0.
    estimate.refusal = "\"" + fileName + "\": " + PictureSizeProblem(header.width, header.height);
    return estimate;
  }
  estimate.memory = EstimatedJobMemory(header, settings);
  return estimate;
}

}  // namespace sw
