#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw {

// The metadata a container other than JPEG carries: the EXIF block from its TIFF header on
// and the XMP packet; each empty when there is none.
struct TContainerMetadata {
  std::vector<std::uint8_t> exif;
  std::vector<std::uint8_t> xmp;

  bool Empty() const { return exif.empty() && xmp.empty(); }
  std::size_t Bytes() const { return exif.size() + xmp.size(); }
};

class TimgData;
// What of the store such a container carries.
TContainerMetadata ContainerMetadataOf(const TimgData& metadata);

// The encoding steps of one picture for SearchQualityWithTrials. Trial gives a cheap estimate
// of the size Final's file would have at that quality, metadata included; Final encodes the
// whole file and keeps it by quality, so that Take hands over the chosen file without encoding
// it again.
class TEncodeSteps {
 public:
  virtual ~TEncodeSteps() = default;
  virtual std::int64_t Trial(int quality) = 0;
  virtual std::int64_t Final(int quality) = 0;
  virtual std::vector<std::uint8_t> Take(int quality) = 0;
};

// Every bandsPerSample-th band of bandRows rows of picture, one under the other: a trial
// encode of it, scaled by Height() / the sample's height, estimates the whole picture at a
// fraction of the cost (the blocks are the picture's own; only prediction across the seams
// differs). Empty for a picture of fewer than 16 bands, which trials encode whole.
TBitmap32 TrialSample(const TBitmap32& picture, int bandRows, int bandsPerSample = 4);

}  // namespace sw
