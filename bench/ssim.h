/*
 * Reduces two pictures to luma planes, blurs the planes and their products, and averages a
 * similarity value over all window positions. Ssim drives this: Luma supplies unpadded row-major
 * planes, and Blur turns them into local weighted means. Every blurred plane loses the same
 * border, so one index addresses the same window in all five.
 */
#pragma once

// Structural similarity of two pictures of one size, as the bench tools report it.

#include <cmath>
#include <cstddef>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw {

// ---- SSIM (luma, 11 x 11 Gaussian window with sigma 1.5, K1 = 0.01, K2 = 0.03) ----

inline std::vector<float> Luma(const TBitmap32& p) {
  std::vector<float> y(static_cast<std::size_t>(p.Width()) * p.Height());
  for (int r = 0; r < p.Height(); ++r) {
    const TColor32* row = p.ScanLine(r);
    for (int c = 0; c < p.Width(); ++c) {
      const TColor32 v = row[c];
      // The weights add up to 1, so luma stays within 0 to 255, the range the constants in Ssim
      // assume; alpha is ignored. Pure red gives 0.299 * 255 = 76.2.
      y[static_cast<std::size_t>(r) * p.Width() + c] =
          0.299f * ((v >> 16) & 255) + 0.587f * ((v >> 8) & 255) + 0.114f * (v & 255);
    }
  }
  return y;
}

// Gaussian blur over the positions where the whole window lies inside the picture.
inline std::vector<float> Blur(const std::vector<float>& in, int w, int h, int& ow, int& oh) {
  constexpr int kRadius = 5;
  float k[2 * kRadius + 1];
  float sum = 0;
  for (int i = -kRadius; i <= kRadius; ++i) sum += k[i + kRadius] = std::exp(-i * i / (2 * 1.5f * 1.5f));
  // Dividing by the sum makes the weights total 1, so a flat area keeps its value.
  for (float& v : k) v /= sum;
  // Ten positions are lost in each direction: a width of 1600 leaves 1590, and 11 leaves 1.
  // Smaller sizes would leave none, hence the check in Ssim.
  ow = w - 2 * kRadius;
  oh = h - 2 * kRadius;
  // The window is separable, so a row pass and a column pass replace 121 products per position
  // with 22. This pass keeps all h rows because the next one reads ten rows beyond its last output
  // row.
  std::vector<float> rows(static_cast<std::size_t>(ow) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < ow; ++x) {
      float s = 0;
      for (int i = 0; i <= 2 * kRadius; ++i) s += k[i] * in[static_cast<std::size_t>(y) * w + x + i];
      rows[static_cast<std::size_t>(y) * ow + x] = s;
    }
  }
  std::vector<float> out(static_cast<std::size_t>(ow) * oh);
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      float s = 0;
      for (int i = 0; i <= 2 * kRadius; ++i) s += k[i] * rows[static_cast<std::size_t>(y + i) * ow + x];
      out[static_cast<std::size_t>(y) * ow + x] = s;
    }
  }
  return out;
}

inline double Ssim(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Width() < 11 || a.Height() < 11) {
    return 0;
  }
  const int w = a.Width(), h = a.Height();
  const std::vector<float> x = Luma(a), y = Luma(b);
  std::vector<float> xx(x.size()), yy(x.size()), xy(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    xx[i] = x[i] * x[i];
    yy[i] = y[i] * y[i];
    xy[i] = x[i] * y[i];
  }
  int ow = 0, oh = 0;
  const auto mx = Blur(x, w, h, ow, oh), my = Blur(y, w, h, ow, oh);
  const auto sxx = Blur(xx, w, h, ow, oh), syy = Blur(yy, w, h, ow, oh), sxy = Blur(xy, w, h, ow, oh);
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double total = 0;
  for (std::size_t i = 0; i < mx.size(); ++i) {
    const double ux = mx[i], uy = my[i];
    const double vx = sxx[i] - ux * ux, vy = syy[i] - uy * uy, cxy = sxy[i] - ux * uy;
    // Equal pictures give 1. Flat areas of 100 and 110 have no variance, leaving (22000 + 6.5) /
    // (22100 + 6.5) = 0.995. The constants keep the divisor above zero in black, flat windows.
    total += ((2 * ux * uy + c1) * (2 * cxy + c2)) / ((ux * ux + uy * uy + c1) * (vx + vy + c2));
  }
  return total / static_cast<double>(mx.size());
}

}  // namespace sw
