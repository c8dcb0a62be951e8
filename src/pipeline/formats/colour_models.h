#pragma once

#include <cstdint>

#include "pipeline/bitmap32.h"

namespace sw {

// Colour models that readers meet besides RGB, turned into sRGB without colour management.

// CIE L*a*b* relative to the D50 white (as Photoshop and TIFF store it): L 0..100, a and b
// about -128..127; adapted to sRGB's D65 white with the Bradford transform.
TColor32 LabToSrgb(double L, double a, double b, std::uint8_t alpha = 255);

// A linear-light value (0 black, 1 white; beyond is clamped) in sRGB's encoding, 0..255.
std::uint8_t LinearToSrgb(double value);

}  // namespace sw
