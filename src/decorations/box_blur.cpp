#include "decorations/box_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/error.h"

namespace sw {
namespace {

// A window sum S reaches (2r + 1) x 255. Up to radius 63 it fits 16 bits, and so does q, so
// (S x q) >> 16 is one high-half multiply per channel; up to kLargeRadius S x q (about
// 255 x 65536 + 127 (2r + 1)) fits 32 bits; beyond, 64-bit sums keep any radius exact.
constexpr int kSmallRadius = 63;
constexpr int kLargeRadius = 1 << 16;

// Pixels are handled as their four bytes: the channels are independent, so the loops run over
// bytes, which vectorises.
using Bytes = std::uint8_t;

Bytes* BytesOf(TColor32* p) {
  return reinterpret_cast<Bytes*>(p);
}
const Bytes* BytesOf(const TColor32* p) {
  return reinterpret_cast<const Bytes*>(p);
}

// (S x q) >> 16 truncates; the clamp only matters for radii far beyond the ones in use.
template <typename TSum>
Bytes Scaled(TSum sum, TSum q) {
  using TProduct = std::conditional_t<sizeof(TSum) <= 4, std::int32_t, std::int64_t>;
  return static_cast<Bytes>(
      std::min<TProduct>((static_cast<TProduct>(sum) * static_cast<TProduct>(q)) >> 16, 255));
}

int Clamped(std::int64_t m, int n) {
  return static_cast<int>(std::clamp<std::int64_t>(m, 0, n - 1));
}

// For every column byte, emits the current window sum, then moves the window down one row.
// Fixed blocks of 16 with a scalar tail let the compiler vectorise even at -O2.
template <typename TSum>
void ColumnStep(const Bytes* __restrict gained, const Bytes* __restrict lost, TSum* __restrict sums,
                Bytes* __restrict out, int bytes, TSum q) {
  constexpr int kBlock = 16;
  int j = 0;
  for (; j + kBlock <= bytes; j += kBlock) {
    const Bytes* g = gained + j;
    const Bytes* l = lost + j;
    TSum* s = sums + j;
    Bytes* o = out + j;
    for (int k = 0; k < kBlock; ++k) {
      o[k] = Scaled(s[k], q);
      s[k] = static_cast<TSum>(s[k] + g[k] - l[k]);
    }
  }
  for (; j < bytes; ++j) {
    out[j] = Scaled(sums[j], q);
    sums[j] = static_cast<TSum>(sums[j] + gained[j] - lost[j]);
  }
}

// The window sums of row 0 for every column byte: r copies of the top row above the picture,
// the rows 0 .. min(r, h - 1), and the bottom row repeated for the part past the end.
template <typename TSum>
void FirstWindows(const TBitmap32& picture, int r, std::vector<TSum>& sums) {
  const int h = picture.Height();
  const auto before = static_cast<TSum>(r), after = static_cast<TSum>(std::max(0, r - (h - 1)));
  const Bytes* top = BytesOf(picture.ScanLine(0));
  const Bytes* bottom = BytesOf(picture.ScanLine(h - 1));
  for (std::size_t j = 0; j < sums.size(); ++j) {
    sums[j] = static_cast<TSum>(before * top[j] + after * bottom[j]);
  }
  for (int m = 0; m <= std::min(r, h - 1); ++m) {
    const Bytes* row = BytesOf(picture.ScanLine(m));
    for (std::size_t j = 0; j < sums.size(); ++j) sums[j] = static_cast<TSum>(sums[j] + row[j]);
  }
}

// Passes down every column. The columns are independent, so all of them advance together one
// row at a time, reading the picture row by row. Each pass reads the values from before it:
// the rows still ahead are untouched, and the last min(r, h - 1) + 1 rows it has overwritten
// are kept in a ring.
template <typename TSum>
void BlurColumns(TBitmap32& picture, int r, int passes, TSum q) {
  const int w = picture.Width(), h = picture.Height(), bytes = 4 * w;
  const int ringRows = std::min(r, h - 1) + 1;
  std::vector<TColor32> ring(static_cast<std::size_t>(ringRows) * w);
  auto slot = [&](int row) { return ring.data() + static_cast<std::size_t>(row % ringRows) * w; };
  std::vector<TSum> sums(bytes);
  for (int p = 0; p < passes; ++p) {
    FirstWindows(picture, r, sums);
    for (int y = 0; y < h; ++y) {
      TColor32* row = picture.ScanLine(y);
      std::memcpy(slot(y), row, static_cast<std::size_t>(bytes));
      const Bytes* lost = BytesOf(slot(Clamped(std::int64_t{y} - r, h)));
      // After the last row the sums are not needed; gaining what is lost leaves them alone.
      const Bytes* gained =
          y + 1 < h ? BytesOf(picture.ScanLine(Clamped(std::int64_t{y} + r + 1, h))) : lost;
      ColumnStep(gained, lost, sums.data(), BytesOf(row), bytes, q);
    }
  }
}

// Rows become columns, so that the row stage runs through the same vectorised column code.
TBitmap32 Transposed(const TBitmap32& picture) {
  constexpr int kTile = 32;
  const int w = picture.Width(), h = picture.Height();
  TBitmap32 out(h, w);
  for (int y0 = 0; y0 < h; y0 += kTile) {
    for (int x0 = 0; x0 < w; x0 += kTile) {
      for (int y = y0; y < std::min(h, y0 + kTile); ++y) {
        const TColor32* in = picture.ScanLine(y);
        for (int x = x0; x < std::min(w, x0 + kTile); ++x) out.Pixel(y, x) = in[x];
      }
    }
  }
  return out;
}

template <typename TSum>
void Blur(TBitmap32& picture, int radius, int passes) {
  const auto q = static_cast<TSum>(BoxBlurReciprocal(radius));
  TBitmap32 rows = Transposed(picture);
  BlurColumns<TSum>(rows, radius, passes, q);
  picture = Transposed(rows);
  BlurColumns<TSum>(picture, radius, passes, q);
}

}  // namespace

std::int32_t BoxBlurReciprocal(int radius) {
  // 2r + 1 is exact in single precision for every radius that gives a q above 0.
  const float f = 1.0f / static_cast<float>(2 * static_cast<std::int64_t>(radius) + 1);
  return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(f) * 65536.0));
}

void BoxBlur(TBitmap32& picture, int radius, int passes) {
  if (radius < 0) throw Error("The blur radius must not be negative");
  if (radius == 0 || passes <= 0 || picture.Empty()) return;
  if (radius <= kSmallRadius) {
    Blur<std::int16_t>(picture, radius, passes);
  } else if (radius <= kLargeRadius) {
    Blur<std::int32_t>(picture, radius, passes);
  } else {
    Blur<std::int64_t>(picture, radius, passes);
  }
}

}  // namespace sw
