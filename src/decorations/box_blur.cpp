#include "decorations/box_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pipeline/error.h"

namespace sw {
namespace {

// Window sums reach (2r + 1) x 255 and their products with q about 255 x 65536 + 127 (2r + 1);
// 32 bits hold both up to kLargeRadius, and every radius in use is far below. Larger radii
// take 64-bit sums so that any radius a caller passes stays exact.
constexpr int kLargeRadius = 1 << 16;

template <typename TSum>
struct TChannelSums {
  TSum C[4] = {0, 0, 0, 0};

  static TSum Channel(TColor32 p, int c) { return static_cast<TSum>((p >> (8 * c)) & 0xFF); }
  void Add(TColor32 p, TSum times = 1) {
    for (int c = 0; c < 4; ++c) C[c] += times * Channel(p, c);
  }
  void Remove(TColor32 p) {
    for (int c = 0; c < 4; ++c) C[c] -= Channel(p, c);
  }
  // (S x q) >> 16 truncates; the clamp only matters for radii far beyond the ones in use.
  TColor32 Scaled(TSum q) const {
    TColor32 out = 0;
    for (int c = 0; c < 4; ++c) {
      out |= static_cast<TColor32>(std::min<TSum>((C[c] * q) >> 16, 255)) << (8 * c);
    }
    return out;
  }
};

// The window sum of position 0: r copies of the first pixel before the line, the pixels
// 0 .. min(r, n - 1), and the last pixel repeated for the part of the window past the end.
template <typename TSum>
TChannelSums<TSum> FirstWindow(const TColor32* in, int n, int r) {
  TChannelSums<TSum> s;
  s.Add(in[0], r);
  for (int m = 0; m <= std::min(r, n - 1); ++m) s.Add(in[m]);
  s.Add(in[n - 1], static_cast<TSum>(std::max(0, r - (n - 1))));
  return s;
}

int Clamped(std::int64_t m, int n) {
  return static_cast<int>(std::clamp<std::int64_t>(m, 0, n - 1));
}

// One pass along a line of n pixels, in to out (distinct buffers), as running sums: the
// window moves by one, gaining the pixel at x + r + 1 and losing the one at x - r.
template <typename TSum>
void BoxLine(const TColor32* in, TColor32* out, int n, int r, TSum q) {
  TChannelSums<TSum> s = FirstWindow<TSum>(in, n, r);
  for (int x = 0; x < n; ++x) {
    out[x] = s.Scaled(q);
    s.Add(in[Clamped(std::int64_t{x} + r + 1, n)]);
    s.Remove(in[Clamped(std::int64_t{x} - r, n)]);
  }
}

template <typename TSum>
void BlurRows(TBitmap32& picture, int r, int passes, TSum q) {
  const int w = picture.Width();
  std::vector<TColor32> other(w);
  for (int y = 0; y < picture.Height(); ++y) {
    TColor32* row = picture.ScanLine(y);
    for (int p = 0; p < passes; ++p) {
      BoxLine(row, other.data(), w, r, q);
      std::copy(other.begin(), other.end(), row);
    }
  }
}

// The columns are independent, so all of them advance together one row at a time, which
// reads the picture row by row instead of striding down each column.
template <typename TSum>
void BlurColumnsOnce(TBitmap32& picture, const TBitmap32& before, int r, TSum q) {
  const int w = picture.Width(), h = picture.Height();
  std::vector<TChannelSums<TSum>> sums(w);
  const TColor32* top = before.ScanLine(0);
  const TColor32* bottom = before.ScanLine(h - 1);
  for (int x = 0; x < w; ++x) {
    sums[x].Add(top[x], r);
    sums[x].Add(bottom[x], static_cast<TSum>(std::max(0, r - (h - 1))));
  }
  for (int m = 0; m <= std::min(r, h - 1); ++m) {
    const TColor32* row = before.ScanLine(m);
    for (int x = 0; x < w; ++x) sums[x].Add(row[x]);
  }
  for (int y = 0; y < h; ++y) {
    TColor32* out = picture.ScanLine(y);
    const TColor32* gained = before.ScanLine(Clamped(std::int64_t{y} + r + 1, h));
    const TColor32* lost = before.ScanLine(Clamped(std::int64_t{y} - r, h));
    for (int x = 0; x < w; ++x) {
      out[x] = sums[x].Scaled(q);
      sums[x].Add(gained[x]);
      sums[x].Remove(lost[x]);
    }
  }
}

template <typename TSum>
void Blur(TBitmap32& picture, int radius, int passes) {
  const TSum q = BoxBlurReciprocal(radius);
  BlurRows<TSum>(picture, radius, passes, q);
  TBitmap32 before;
  for (int p = 0; p < passes; ++p) {
    before = picture;
    BlurColumnsOnce<TSum>(picture, before, radius, q);
  }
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
  if (radius <= kLargeRadius) {
    Blur<std::int32_t>(picture, radius, passes);
  } else {
    Blur<std::int64_t>(picture, radius, passes);
  }
}

}  // namespace sw
