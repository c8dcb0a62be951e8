#include "pipeline/processing/encode_steps.h"

#include <algorithm>

namespace sw {
namespace {

// One band of this many goes into the sample; pictures shorter than kSampledFrom bands are
// tried whole.
constexpr int kBandsPerSample = 4;
constexpr int kSampledFrom = 16;

}  // namespace

TBitmap32 TrialSample(const TBitmap32& picture, int bandRows) {
  TBitmap32 sample;
  const int bands = (picture.Height() + bandRows - 1) / bandRows;
  if (bands < kSampledFrom) return sample;
  int rows = 0;
  for (int band = 0; band < bands; band += kBandsPerSample) {
    rows += std::min(bandRows, picture.Height() - band * bandRows);
  }
  sample.SetSizeForOverwrite(picture.Width(), rows);
  int y = 0;
  for (int band = 0; band < bands; band += kBandsPerSample) {
    for (int r = band * bandRows; r < std::min((band + 1) * bandRows, picture.Height()); ++r) {
      std::copy_n(picture.ScanLine(r), picture.Width(), sample.ScanLine(y++));
    }
  }
  return sample;
}

}  // namespace sw
