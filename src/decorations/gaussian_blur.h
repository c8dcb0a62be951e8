#pragma once

#include <array>
#include <cstdint>

#include "pipeline/bitmap32.h"

namespace sw {

// One Gaussian of the table: the weights for the offsets -100 .. +100, of which only
// -halfWidth .. +halfWidth are used; those sum to 1.
struct GaussianKernel {
  std::uint8_t halfWidth = 0;
  std::array<float, 201> weights{};

  float Weight(int offset) const { return weights[offset + 100]; }
};

// Fills the kernel table for the standard deviations 1 to 255. The program calls it at start;
// calling it again, from any thread, is harmless.
void BuildGaussianKernels();

// The kernel for a standard deviation of 1 to 255 pixels (built on first use).
const GaussianKernel& GaussianKernelFor(int sigma);

// Gaussian blur in place with a standard deviation of radius pixels (0 to 255; 0 changes
// nothing), first along every row, then along every column. All four channels, alpha too, are
// blurred alike. Throws sw::Error for a radius outside 0 to 255.
void GaussianBlur(TBitmap32& picture, int radius);

// The line filter GaussianBlur runs on each row and column, on one line of n pixels. It works
// in place from the first pixel to the last, so taps before the current position read values
// this pass has already filtered; ends repeat the end pixels.
void GaussianFilterLine(TColor32* line, int n, const GaussianKernel& kernel);

}  // namespace sw
