#pragma once

// The matrix-shaper conversion 16 pixels at a time with AVX-512 (F, BW and VBMI), chosen at
// run time: the tone curves are looked up by byte permutes (no gathers, which are slow on
// many processors), the matrix is applied in 16-bit fixed point with vpmaddwd, and the sRGB
// curve is a piecewise-linear table indexed by the top bits of the float (eight segments per
// octave from 2^-13 up to 1, about 0.06 levels from the exact curve). On other machines the
// portable table kernel runs instead.

#include <cstddef>
#include <cstdint>

#include "pipeline/bitmap32.h"

namespace sw {

struct TWideShaper {
  // Linear light of each source level, 0..32767, split into low and high bytes; indexed by
  // the byte's place in the pixel word in memory (0 blue, 1 green, 2 red).
  alignas(64) std::uint8_t low[3][256];
  alignas(64) std::uint8_t high[3][256];
  // Per sRGB channel (0 red, 1 green, 2 blue): the matrix row as 16-bit words times 2^13 in
  // the order of a pixel's bytes (blue, green, red, alpha = 0), for two pixels.
  alignas(64) std::int16_t row[3][8];
  // sameCurves: the three tone curves are one (low[0], high[0] serve every channel).
  bool sameCurves = false;
};

// Fills the linear tables and matrix rows from the tone curves (linear light 0..1 per level
// of red, green, blue) and the 3 x 3 matrix into linear sRGB (row-major). False when the
// matrix does not fit the fixed-point range (then the portable kernel must be used).
bool BuildWideShaper(const double linear[3][256], const double matrix[9], TWideShaper& wide);

// True when this processor runs ApplyWideShaper (and tests have not switched it off).
bool WideShaperAvailable();

// Tests compare both kernels on one machine: off makes WideShaperAvailable false.
void EnableWideShaper(bool on);

// Converts count pixels in place; alpha is kept. Only when WideShaperAvailable().
void ApplyWideShaper(const TWideShaper& wide, TColor32* pixels, std::size_t count);

}  // namespace sw
