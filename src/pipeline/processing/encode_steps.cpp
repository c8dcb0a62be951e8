/*
 * Picks the metadata for containers and thins tall pictures into a sample of evenly spaced bands,
 * sized in one pass and filled in a second.
 */
#include "pipeline/processing/encode_steps.h"

#include "pipeline/formats/metadata.h"

#include <algorithm>

namespace sw {

TContainerMetadata ContainerMetadataOf(const TimgData& metadata) {
  TContainerMetadata container;
  container.exif = metadata.ExifBlock();
  container.xmp = metadata.XmpPacket();
  return container;
}
namespace {

// Pictures shorter than kSampledFrom bands are tried whole.
constexpr int kSampledFrom = 16;

}  // namespace

TBitmap32 TrialSample(const TBitmap32& picture, int bandRows, int bandsPerSample) {
  // A step of 0 would keep the band loops from ending.
  bandsPerSample = std::max(bandsPerSample, 1);
  TBitmap32 sample;
  // Rounds up so that a partial last band counts: 250 rows in bands of 16 give 16 bands, just
  // enough to sample.
  const int bands = (picture.Height() + bandRows - 1) / bandRows;
  if (bands < kSampledFrom) return sample;
  int rows = 0;
  // Must visit the same bands as the copy below, or y would miss the sample's height.
  for (int band = 0; band < bands; band += bandsPerSample) {
    rows += std::min(bandRows, picture.Height() - band * bandRows);
  }
  sample.SetSizeForOverwrite(picture.Width(), rows);
  int y = 0;
  for (int band = 0; band < bands; band += bandsPerSample) {
    for (int r = band * bandRows; r < std::min((band + 1) * bandRows, picture.Height()); ++r) {
      std::copy_n(picture.ScanLine(r), picture.Width(), sample.ScanLine(y++));
    }
  }
  return sample;
}

}  // namespace sw
