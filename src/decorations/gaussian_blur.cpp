#include "decorations/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pipeline/parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sw {
namespace {

using KernelTable = std::array<GaussianKernel, 256>;

GaussianKernel MakeKernel(int sigma) {
  GaussianKernel kernel;
  auto& w = kernel.weights;
  double total = 0;
  for (int k = -100; k <= 100; ++k) {
    const double t = static_cast<double>(k) / sigma;
    w[k + 100] = static_cast<float>(std::exp(-(t * t) / 2));
    total += w[k + 100];
  }
  for (float& v : w) v = static_cast<float>(v / total);

  // Cut the tails while together they stay below half of one 8-bit step (1/510).
  int d = 100;
  double dropped = 0;
  while (dropped < 1.0 / 510 && d > 1) {
    dropped += 2.0 * w[d + 100];
    --d;
  }
  kernel.halfWidth = static_cast<std::uint8_t>(d);

  double kept = 0;
  for (int k = -d; k <= d; ++k) kept += w[k + 100];
  for (int k = -d; k <= d; ++k) w[k + 100] = static_cast<float>(w[k + 100] / kept);
  return kernel;
}

// Built on first use; C++ guarantees that exactly one thread builds it.
const KernelTable& Kernels() {
  static const KernelTable table = [] {
    KernelTable t;
    for (int sigma = 1; sigma < 256; ++sigma) t[sigma] = MakeKernel(sigma);
    return t;
  }();
  return table;
}

// Lines are filtered kLanes at a time, interleaved position by position, so that the sums of
// different lines form independent vector operations; each line's own arithmetic, and so its
// result, is the same as filtering it alone.
constexpr int kLanes = 8;
constexpr int kStride = kLanes * 4;

// The sums of position i over all lanes, from the buffer's current contents, each channel
// accumulated in single precision from the tap at -R to the tap at +R, each product rounded
// before it is added; then cut toward zero and clamped to 0..255.
#if defined(__SSE2__)
// The eight accumulators are spelled out through a pack expansion, so that they stay in
// registers even where the compiler does not unroll loops (-O2).
template <std::size_t... V>
void FilterPositionSse(const float* data, int i, int r, const float* w, float* out,
                       std::index_sequence<V...>) {
  __m128 sum[sizeof...(V)] = {(static_cast<void>(V), _mm_setzero_ps())...};
  for (int m = -r; m <= r; ++m) {
    const __m128 wm = _mm_set1_ps(w[m]);
    const float* p = data + static_cast<std::ptrdiff_t>(i + m) * kStride;
    ((sum[V] = _mm_add_ps(sum[V], _mm_mul_ps(wm, _mm_loadu_ps(p + 4 * V)))), ...);
  }
  const __m128 low = _mm_setzero_ps(), high = _mm_set1_ps(255.0f);
  const auto store = [&](std::size_t v, __m128 s) {
    const __m128 cut = _mm_cvtepi32_ps(_mm_cvttps_epi32(s));
    _mm_storeu_ps(out + 4 * v, _mm_min_ps(_mm_max_ps(cut, low), high));
  };
  (store(V, sum[V]), ...);
}

void FilterPosition(const float* data, int i, int r, const float* w, float* out) {
  FilterPositionSse(data, i, r, w, out, std::make_index_sequence<kStride / 4>{});
}
#else
void FilterPosition(const float* data, int i, int r, const float* w, float* out) {
  float sum[kStride] = {};
  for (int m = -r; m <= r; ++m) {
    const float wm = w[m];
    const float* p = data + static_cast<std::ptrdiff_t>(i + m) * kStride;
    for (int j = 0; j < kStride; ++j) sum[j] += wm * p[j];
  }
  for (int j = 0; j < kStride; ++j) {
    out[j] = static_cast<float>(std::clamp(static_cast<int>(sum[j]), 0, 255));
  }
}
#endif

// Filters every lane in place, position by position. data points at position 0 of a buffer
// that holds positions -R .. n - 1 + R, kStride floats each.
void FilterLanes(float* data, int n, const GaussianKernel& kernel) {
  const int r = kernel.halfWidth;
  const float* w = kernel.weights.data() + 100;
  float result[kStride];
  for (int i = 0; i < n; ++i) {
    FilterPosition(data, i, r, w, result);
    float* out = data + static_cast<std::ptrdiff_t>(i) * kStride;
    std::copy(result, result + kStride, out);
    // Positions before the line repeat its first pixel, which is now filtered.
    if (i == 0) {
      for (int m = -r; m < 0; ++m) std::copy(out, out + kStride, data + m * kStride);
    }
  }
}

class LaneBuffer {
 public:
  LaneBuffer(int n, int r) : n_(n), r_(r), buffer_(static_cast<std::size_t>(n + 2 * r) * kStride) {}

  float* Data() { return buffer_.data() + static_cast<std::size_t>(r_) * kStride; }

  void Put(int lane, int i, TColor32 p) {
    float* v = Data() + static_cast<std::ptrdiff_t>(i) * kStride + 4 * lane;
    for (int c = 0; c < 4; ++c) v[c] = static_cast<float>((p >> (8 * c)) & 0xFF);
  }
  TColor32 Get(int lane, int i) {
    const float* v = Data() + static_cast<std::ptrdiff_t>(i) * kStride + 4 * lane;
    TColor32 p = 0;
    for (int c = 0; c < 4; ++c) p |= static_cast<TColor32>(v[c]) << (8 * c);
    return p;
  }
  // Fills the positions beyond both ends with the end pixels.
  void PadEnds() {
    float* d = Data();
    for (int m = 1; m <= r_; ++m) {
      std::copy(d, d + kStride, d - m * kStride);
      std::copy(d + (n_ - 1) * kStride, d + n_ * kStride, d + (n_ - 1 + m) * kStride);
    }
  }

 private:
  int n_, r_;
  std::vector<float> buffer_;
};

void BlurRowBand(TBitmap32& picture, const GaussianKernel& kernel, int from, int to) {
  const int w = picture.Width(), h = to;
  LaneBuffer lanes(w, kernel.halfWidth);
  for (int y0 = from; y0 < h; y0 += kLanes) {
    const int count = std::min(kLanes, h - y0);
    for (int l = 0; l < count; ++l) {
      const TColor32* row = picture.ScanLine(y0 + l);
      for (int x = 0; x < w; ++x) lanes.Put(l, x, row[x]);
    }
    lanes.PadEnds();
    FilterLanes(lanes.Data(), w, kernel);
    for (int l = 0; l < count; ++l) {
      TColor32* row = picture.ScanLine(y0 + l);
      for (int x = 0; x < w; ++x) row[x] = lanes.Get(l, x);
    }
  }
}

void BlurColumnBand(TBitmap32& picture, const GaussianKernel& kernel, int from, int to) {
  const int w = to, h = picture.Height();
  LaneBuffer lanes(h, kernel.halfWidth);
  for (int x0 = from; x0 < w; x0 += kLanes) {
    const int count = std::min(kLanes, w - x0);
    for (int y = 0; y < h; ++y) {
      const TColor32* row = picture.ScanLine(y) + x0;
      for (int l = 0; l < count; ++l) lanes.Put(l, y, row[l]);
    }
    lanes.PadEnds();
    FilterLanes(lanes.Data(), h, kernel);
    for (int y = 0; y < h; ++y) {
      TColor32* row = picture.ScanLine(y) + x0;
      for (int l = 0; l < count; ++l) row[l] = lanes.Get(l, y);
    }
  }
}

// Lines are filtered independently, so each processor takes its own band of them; a band
// starts on a multiple of kLanes so that the lanes are grouped as on one processor.
constexpr int kLineGroupsPerThread = 16;

template <class Work>
void ForLineGroups(int lines, Work work) {
  const int groups = (lines + kLanes - 1) / kLanes;
  ParallelRanges(0, groups, kLineGroupsPerThread, [&](int first, int last) {
    work(first * kLanes, std::min(lines, last * kLanes));
  });
}

void BlurRows(TBitmap32& picture, const GaussianKernel& kernel) {
  ForLineGroups(picture.Height(), [&](int from, int to) { BlurRowBand(picture, kernel, from, to); });
}

void BlurColumns(TBitmap32& picture, const GaussianKernel& kernel) {
  ForLineGroups(picture.Width(), [&](int from, int to) { BlurColumnBand(picture, kernel, from, to); });
}

}  // namespace

void BuildGaussianKernels() {
  Kernels();
}

const GaussianKernel& GaussianKernelFor(int sigma) {
  if (sigma < 1 || sigma > 255) {
    throw Error("No Gaussian kernel for a standard deviation of " + std::to_string(sigma));
  }
  return Kernels()[sigma];
}

void GaussianBlur(TBitmap32& picture, int radius) {
  if (radius < 0 || radius > 255) {
    throw Error("The blur radius " + std::to_string(radius) + " is outside 0 to 255");
  }
  if (radius == 0 || picture.Empty()) return;
  const GaussianKernel& kernel = GaussianKernelFor(radius);
  BlurRows(picture, kernel);
  BlurColumns(picture, kernel);
}

void GaussianFilterLine(TColor32* line, int n, const GaussianKernel& kernel) {
  if (n <= 0) return;
  LaneBuffer lanes(n, kernel.halfWidth);
  for (int i = 0; i < n; ++i) lanes.Put(0, i, line[i]);
  lanes.PadEnds();
  FilterLanes(lanes.Data(), n, kernel);
  for (int i = 0; i < n; ++i) line[i] = lanes.Get(0, i);
}

}  // namespace sw
