#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pipeline/bitmap32.h"
#include "pipeline/processing/size_search.h"

namespace sw {

class TimgData;

// What the windows hand over for the encoding of one prepared picture.
struct CompressOptions {
  SizeLimit limit;            // "Reduce Quality to max." with its kilobytes, or a fixed quality
  bool retainExif = true;     // "Retain EXIF Data"
  bool internalJpeg = false;  // the internal encoder path
};

struct CompressResult {
  int quality = 0;
  std::int64_t size = 0;  // bytes of the work file at that quality
  std::int64_t metadataBytes = 0;  // of them, the kept metadata segments
};

// Called after every encoding step with the work file's size and the quality, for the labels.
using StepObserver = std::function<void(std::int64_t size, int quality)>;

// The encoding step: writes view into workFile at a quality with the writer that the options
// choose (the metadata-keeping writers when hasExif and retainExif, adjusting the EXIF picture
// size) and returns the file's size. Kept metadata first gets a thumbnail made from view and,
// under a size limit, loses it when the metadata would take more than a quarter of the limit.
EncodeStep MakeWorkFileEncoder(const TBitmap32& view, TimgData& metadata, bool hasExif,
                               const CompressOptions& options, const std::string& workFile);

// Encodes view into workFile at the fixed quality or at the quality the size search finds,
// then replaces view by the decoded work file so that it shows the compression. The work file
// stays; the caller deletes it after a preview.
CompressResult CompressToWorkFile(TBitmap32& view, TimgData& metadata, bool hasExif,
                                  const CompressOptions& options, const std::string& workFile,
                                  const StepObserver& onStep = {});

}  // namespace sw
