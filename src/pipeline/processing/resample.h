#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw {

// Resamples the whole of source into the rectangle (x, y, width, height) of target with a
// Lanczos filter of radius 3, replacing the pixels there (no blending). Parts of the rectangle
// outside target are left out. A rectangle of the source's size receives the pixels unchanged.
// All four channels are filtered alike. Throws sw::Error when the source is empty or the
// rectangle is empty or larger than a picture may be.
void ResampleLanczos(const TBitmap32& source, TBitmap32& target, int x, int y, int width,
                     int height);

namespace resample_detail {

// Weights of one direction: output position i reads the source positions
// start[i] .. start[i] + taps - 1 with the weights weights[i * taps + k], which sum to
// 1 << kWeightBits. Positions outside the source are folded onto the edge pixels.
struct AxisWeights {
  int taps = 0;  // even, so that the vector kernels can take taps in pairs
  std::vector<int> start;
  std::vector<std::int16_t> weights;
};

constexpr int kWeightBits = 14;

AxisWeights BuildAxisWeights(int sourceSize, int targetSize);

// Which inner loops run: the SSE2 ones where the processor has them, or the portable ones.
// Both give identical results; the switch exists so that tests can compare them.
enum class Kernels { Best, Portable };

void ResampleLanczos(const TBitmap32& source, TBitmap32& target, int x, int y, int width,
                     int height, Kernels kernels);

}  // namespace resample_detail
}  // namespace sw
