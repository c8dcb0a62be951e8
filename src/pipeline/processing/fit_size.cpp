#include "pipeline/processing/fit_size.h"

#include <algorithm>
#include <cmath>

namespace sw {
namespace {

// The ratios are taken in 80-bit extended precision (long double on x86-64), divided in this
// order, and rounded to nearest with halves to even, so that sizes near a half come out as
// they always have.
int RoundedRatio(int value, int numerator, int denominator) {
  const long double ratio = static_cast<long double>(numerator) / denominator;
  const long double exact = static_cast<long double>(value) / ratio;
  return std::max(1, static_cast<int>(std::nearbyintl(exact)));
}

}  // namespace

PictureSize FitSize(int width, int height, int boxWidth, int boxHeight) {
  int a = std::max(boxWidth, 0);
  int b = std::max(boxHeight, 0);
  if (a == 0) a = b;
  if (b == 0) b = a;
  if (width <= 0 || height <= 0 || a == 0) return {};
  PictureSize result{width, height};
  if (a < width) {
    result.width = a;
    result.height = RoundedRatio(height, width, a);
  }
  if (b < result.height) {
    result.height = b;
    result.width = RoundedRatio(width, height, b);
  }
  return result;
}

}  // namespace sw
