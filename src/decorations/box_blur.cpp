#include "decorations/box_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pipeline/error.h"

namespace sw {
namespace {

// Window sums can reach (2r + 1) x 255 and edge counts r + 1, so they are kept in 64 bits:
// any radius a caller passes stays exact.
using TSum = std::int64_t;

struct TChannelSums {
  TSum C[4] = {0, 0, 0, 0};

  void Add(TColor32 p, TSum times = 1) {
    for (int c = 0; c < 4; ++c) C[c] += times * ((p >> (8 * c)) & 0xFF);
  }
  void Remove(TColor32 p) {
    for (int c = 0; c < 4; ++c) C[c] -= (p >> (8 * c)) & 0xFF;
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
TChannelSums FirstWindow(const TColor32* in, int n, int r) {
  TChannelSums s;
  s.Add(in[0], r);
  const int inside = static_cast<int>(std::min<TSum>(r, n - 1));
  for (int m = 0; m <= inside; ++m) s.Add(in[m]);
  s.Add(in[n - 1], std::max<TSum>(0, TSum{r} - (n - 1)));
  return s;
}

int Clamped(TSum m, int n) {
  return static_cast<int>(std::clamp<TSum>(m, 0, n - 1));
}

// One pass along a line of n pixels, in to out (distinct buffers), as running sums: the
// window moves by one, gaining the pixel at x + r + 1 and losing the one at x - r.
void BoxLine(const TColor32* in, TColor32* out, int n, int r, TSum q) {
  TChannelSums s = FirstWindow(in, n, r);
  for (int x = 0; x < n; ++x) {
    out[x] = s.Scaled(q);
    s.Add(in[Clamped(TSum{x} + r + 1, n)]);
    s.Remove(in[Clamped(TSum{x} - r, n)]);
  }
}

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
void BlurColumnsOnce(TBitmap32& picture, const TBitmap32& before, int r, TSum q) {
  const int w = picture.Width(), h = picture.Height();
  std::vector<TChannelSums> sums(w);
  const TColor32* top = before.ScanLine(0);
  const TColor32* bottom = before.ScanLine(h - 1);
  for (int x = 0; x < w; ++x) {
    sums[x].Add(top[x], r);
    sums[x].Add(bottom[x], std::max<TSum>(0, TSum{r} - (h - 1)));
  }
  for (int m = 0; m <= std::min<TSum>(r, h - 1); ++m) {
    const TColor32* row = before.ScanLine(m);
    for (int x = 0; x < w; ++x) sums[x].Add(row[x]);
  }
  for (int y = 0; y < h; ++y) {
    TColor32* out = picture.ScanLine(y);
    const TColor32* gained = before.ScanLine(Clamped(TSum{y} + r + 1, h));
    const TColor32* lost = before.ScanLine(Clamped(TSum{y} - r, h));
    for (int x = 0; x < w; ++x) {
      out[x] = sums[x].Scaled(q);
      sums[x].Add(gained[x]);
      sums[x].Remove(lost[x]);
    }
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
  const TSum q = BoxBlurReciprocal(radius);
  BlurRows(picture, radius, passes, q);
  TBitmap32 before;
  for (int p = 0; p < passes; ++p) {
    before = picture;
    BlurColumnsOnce(picture, before, radius, q);
  }
}

}  // namespace sw
