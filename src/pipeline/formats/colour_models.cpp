/*
 * Takes a Lab colour to XYZ by the inverse CIE curve, then by one matrix to linear RGB, and each
 * channel through the sRGB curve to a byte. Colours outside the sRGB gamut give channels below 0
 * or above 1, which LinearToSrgb clamps.
 */
#include "pipeline/formats/colour_models.h"

#include <algorithm>
#include <cmath>

namespace sw {
namespace {

constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// The branches meet at t = 6/29: the cube is 216/24389, and (24 - 16) / kKappa gives the same.
double LabInverse(double t) {
  const double cube = t * t * t;
  return cube > kEpsilon ? cube : (116.0 * t - 16.0) / kKappa;
}

}  // namespace

std::uint8_t LinearToSrgb(double value) {
  if (!(value > 0.0)) return 0;  // NaN too
  if (value >= 1.0) return 255;
  const double encoded =
      value <= 0.0031308 ? 12.92 * value : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(encoded * 255.0));
}

TColor32 LabToSrgb(double L, double a, double b, std::uint8_t alpha) {
  const double fy = (L + 16.0) / 116.0;
  const double fx = fy + a / 500.0;
  const double fz = fy - b / 200.0;
  // XYZ relative to the D50 white.
  const double x = 0.9642 * LabInverse(fx);
  // kKappa * kEpsilon is 8, so luminance is linear in L up to 8 and cubic above.
  const double y = L > kKappa * kEpsilon ? fy * fy * fy : L / kKappa;
  const double z = 0.8249 * LabInverse(fz);
  // D50 XYZ to linear sRGB (Bradford adaptation to D65 folded in).
  const double r = 3.1338561 * x - 1.6168667 * y - 0.4906146 * z;
  const double g = -0.9787684 * x + 1.9161415 * y + 0.0334540 * z;
  const double bl = 0.0719453 * x - 0.2289914 * y + 1.4052427 * z;
  return Color32(LinearToSrgb(r), LinearToSrgb(g), LinearToSrgb(bl), alpha);
}

}  // namespace sw
