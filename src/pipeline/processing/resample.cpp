#include "pipeline/processing/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "base/error.h"
#include "pipeline/parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sw {
namespace resample_detail {
namespace {

constexpr double kLobes = 3.0;
constexpr int kOne = 1 << kWeightBits;
constexpr int kHalf = 1 << (kWeightBits - 1);
// Extra pixels after the intermediate line, so that the vector loops may read whole groups of
// four taps past a short line's end (their weights there are 0).
constexpr int kLinePadding = 4;

double Lanczos3(double t) {
  if (t == 0.0) return 1.0;
  if (t <= -kLobes || t >= kLobes) return 0.0;
  const double a = std::numbers::pi * t;
  return kLobes * std::sin(a) * std::sin(a / kLobes) / (a * a);
}

std::uint8_t ToByte(int sum) {
  return static_cast<std::uint8_t>(std::clamp((sum + kHalf) >> kWeightBits, 0, 255));
}

// Two neighbouring 16-bit weights in one 32-bit word, low one first, as pmaddwd pairs them.
std::vector<std::int32_t> PairWeights(const AxisWeights& axis) {
  std::vector<std::int32_t> pairs(axis.weights.size() / 2);
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const auto lo = static_cast<std::uint16_t>(axis.weights[2 * p]);
    const auto hi = static_cast<std::uint16_t>(axis.weights[2 * p + 1]);
    pairs[p] = static_cast<std::int32_t>(std::uint32_t{lo} | (std::uint32_t{hi} << 16));
  }
  return pairs;
}

// One row of the vertical pass: out[j] = sum over k of w[k] * rows[k][j], for bytes
// begin <= j < end (every channel of every pixel alike).
void VerticalPortable(const std::uint8_t* const* rows, const std::int16_t* w, int taps, int begin,
                      int end, std::uint8_t* out) {
  for (int j = begin; j < end; ++j) {
    int sum = 0;
    for (int k = 0; k < taps; ++k) sum += w[k] * rows[k][j];
    out[j] = ToByte(sum);
  }
}

// One row of the horizontal pass, for the output pixels [first, last) of the rectangle.
void HorizontalPortable(const std::uint8_t* line, const AxisWeights& axis, int first, int last,
                        std::uint8_t* out) {
  const int taps = axis.taps;
  for (int i = first; i < last; ++i, out += 4) {
    const std::uint8_t* p = line + static_cast<std::size_t>(axis.start[i]) * 4;
    const std::int16_t* w = axis.weights.data() + static_cast<std::size_t>(i) * taps;
    int sum[4] = {0, 0, 0, 0};
    for (int k = 0; k < taps; ++k) {
      for (int c = 0; c < 4; ++c) sum[c] += w[k] * p[4 * k + c];
    }
    for (int c = 0; c < 4; ++c) out[c] = ToByte(sum[c]);
  }
}

#if defined(__SSE2__)

// Sums of pairs of rows: the bytes of two rows are interleaved and widened to 16 bits, so that
// one pmaddwd multiplies both by their weights and adds them. 32 bytes per step keep eight
// accumulators in registers.
void VerticalSse2(const std::uint8_t* const* rows, const std::int16_t* w, const std::int32_t* pw,
                  int taps, int begin, int end, std::uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(kHalf);
  int j = begin;
  for (; j + 32 <= end; j += 32) {
    __m128i acc[8];
    for (auto& a : acc) a = half;
    for (int k = 0; k < taps; k += 2) {
      const __m128i wv = _mm_set1_epi32(pw[k / 2]);
      for (int h = 0; h < 2; ++h) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + j + 16 * h));
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + j + 16 * h));
        const __m128i lo = _mm_unpacklo_epi8(a, b);
        const __m128i hi = _mm_unpackhi_epi8(a, b);
        __m128i* s = acc + 4 * h;
        s[0] = _mm_add_epi32(s[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wv));
        s[1] = _mm_add_epi32(s[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wv));
        s[2] = _mm_add_epi32(s[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wv));
        s[3] = _mm_add_epi32(s[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wv));
      }
    }
    for (int h = 0; h < 2; ++h) {
      const __m128i* s = acc + 4 * h;
      const __m128i a =
          _mm_packs_epi32(_mm_srai_epi32(s[0], kWeightBits), _mm_srai_epi32(s[1], kWeightBits));
      const __m128i b =
          _mm_packs_epi32(_mm_srai_epi32(s[2], kWeightBits), _mm_srai_epi32(s[3], kWeightBits));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 16 * h), _mm_packus_epi16(a, b));
    }
  }
  VerticalPortable(rows, w, taps, j, end, out);
}

// Per output pixel, four taps per step: the pixels p0 p1 p2 p3 are rearranged so that p0 and
// p1 (and p2 and p3) sit side by side channel by channel, and pmaddwd weighs each pair.
void HorizontalSse2(const std::uint8_t* line, const AxisWeights& axis, const std::int32_t* pw,
                    int first, int last, std::uint8_t* out) {
  const int taps = axis.taps;
  const __m128i zero = _mm_setzero_si128();
  for (int i = first; i < last; ++i, out += 4) {
    const std::uint8_t* p = line + static_cast<std::size_t>(axis.start[i]) * 4;
    const std::int32_t* w = pw + static_cast<std::size_t>(i) * (taps / 2);
    __m128i acc = _mm_set1_epi32(kHalf);
    int k = 0;
    for (; k + 4 <= taps; k += 4) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k));
      const __m128i even = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 1, 2, 0));  // p0 p2 p1 p3
      const __m128i z = _mm_unpacklo_epi8(even, _mm_unpackhi_epi64(even, even));
      acc =
          _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(z, zero), _mm_set1_epi32(w[k / 2])));
      acc = _mm_add_epi32(acc,
                          _mm_madd_epi16(_mm_unpackhi_epi8(z, zero), _mm_set1_epi32(w[k / 2 + 1])));
    }
    if (k < taps) {
      const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * k));
      const __m128i z = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 4));
      acc =
          _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(z, zero), _mm_set1_epi32(w[k / 2])));
    }
    const __m128i v = _mm_packs_epi32(_mm_srai_epi32(acc, kWeightBits), zero);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(v, zero));
    std::memcpy(out, &bytes, 4);
  }
}

#endif

struct Rect {
  int x0, y0, x1, y1;  // output positions inside the rectangle that land in the target
};

class Resampler {
 public:
  Resampler(const TBitmap32& source, int width, int height, Kernels kernels)
      : source_(source), simd_(kernels == Kernels::Best) {
    if (width != source.Width()) {
      h_ = BuildAxisWeights(source.Width(), width);
      hPairs_ = PairWeights(h_);
    }
    if (height != source.Height()) {
      v_ = BuildAxisWeights(source.Height(), height);
      vPairs_ = PairWeights(v_);
      rows_.resize(v_.taps);
    }
    line_.assign((static_cast<std::size_t>(source.Width()) + kLinePadding) * 4, 0);
  }

  void Run(TBitmap32& target, int x, int y, const Rect& r) {
    // Only the source columns that the visible output pixels read need the vertical pass.
    int c0 = r.x0, c1 = r.x1;
    if (!h_.start.empty()) {
      c0 = h_.start[r.x0];
      c1 = std::min(source_.Width(), h_.start[r.x1 - 1] + h_.taps);
    }
    for (int oy = r.y0; oy < r.y1; ++oy) {
      VerticalRow(oy, c0 * 4, c1 * 4);
      auto* out = reinterpret_cast<std::uint8_t*>(target.ScanLine(y + oy) + x + r.x0);
      HorizontalRow(r.x0, r.x1, out);
    }
  }

 private:
  void VerticalRow(int oy, int begin, int end) {
    const auto bytes = [&](int row) {
      return reinterpret_cast<const std::uint8_t*>(source_.ScanLine(row));
    };
    if (v_.start.empty()) {
      std::memcpy(line_.data() + begin, bytes(oy) + begin, static_cast<std::size_t>(end - begin));
      return;
    }
    const int start = v_.start[oy];
    // Padding taps past a short picture's last row carry weight 0; any valid row serves.
    for (int k = 0; k < v_.taps; ++k) rows_[k] = bytes(std::min(start + k, source_.Height() - 1));
    const std::int16_t* w = v_.weights.data() + static_cast<std::size_t>(oy) * v_.taps;
#if defined(__SSE2__)
    if (simd_) {
      const std::int32_t* pw = vPairs_.data() + static_cast<std::size_t>(oy) * (v_.taps / 2);
      VerticalSse2(rows_.data(), w, pw, v_.taps, begin, end, line_.data());
      return;
    }
#endif
    VerticalPortable(rows_.data(), w, v_.taps, begin, end, line_.data());
  }

  void HorizontalRow(int first, int last, std::uint8_t* out) {
    if (h_.start.empty()) {
      std::memcpy(out, line_.data() + static_cast<std::size_t>(first) * 4,
                  static_cast<std::size_t>(last - first) * 4);
      return;
    }
#if defined(__SSE2__)
    if (simd_) {
      HorizontalSse2(line_.data(), h_, hPairs_.data(), first, last, out);
      return;
    }
#endif
    HorizontalPortable(line_.data(), h_, first, last, out);
  }

  const TBitmap32& source_;
  bool simd_;
  AxisWeights h_, v_;  // empty when that direction keeps its size
  std::vector<std::int32_t> hPairs_, vPairs_;
  std::vector<const std::uint8_t*> rows_;
  std::vector<std::uint8_t> line_;  // the current row after the vertical pass
};

}  // namespace

AxisWeights BuildAxisWeights(int sourceSize, int targetSize) {
  const double scale = static_cast<double>(sourceSize) / targetSize;
  // When shrinking, the kernel is stretched so that it spans every source pixel that falls
  // between the output pixels; otherwise it would alias.
  const double stretch = std::max(scale, 1.0);
  const double support = kLobes * stretch;
  // Output i is centred at (i + 0.5) * scale in source coordinates, source pixel j at j + 0.5.
  auto centre = [&](int i) { return (i + 0.5) * scale; };
  auto first = [&](int i) { return static_cast<int>(std::ceil(centre(i) - support - 0.5)); };
  auto last = [&](int i) { return static_cast<int>(std::floor(centre(i) + support - 0.5)); };

  AxisWeights axis;
  for (int i = 0; i < targetSize; ++i) {
    const int lo = std::max(first(i), 0), hi = std::min(last(i), sourceSize - 1);
    axis.taps = std::max(axis.taps, hi - lo + 1);
  }
  axis.taps += axis.taps % 2;
  axis.start.resize(targetSize);
  axis.weights.assign(static_cast<std::size_t>(targetSize) * axis.taps, 0);

  std::vector<double> w(axis.taps);
  for (int i = 0; i < targetSize; ++i) {
    const int start = std::min(std::max(first(i), 0), std::max(0, sourceSize - axis.taps));
    axis.start[i] = start;
    std::fill(w.begin(), w.end(), 0.0);
    double total = 0;
    for (int j = first(i); j <= last(i); ++j) {
      const double v = Lanczos3((j + 0.5 - centre(i)) / stretch);
      // Pixels beyond the edge repeat the edge pixel, so their weight goes to it.
      w[std::clamp(j, 0, sourceSize - 1) - start] += v;
      total += v;
    }
    // Rounding the running total, not each weight, makes the integers sum to exactly kOne,
    // so that a uniform picture stays uniform.
    std::int16_t* out = axis.weights.data() + static_cast<std::size_t>(i) * axis.taps;
    double running = 0;
    long previous = 0;
    for (int k = 0; k < axis.taps; ++k) {
      running += w[k] / total;
      const long now = (k == axis.taps - 1) ? kOne : std::lround(running * kOne);
      out[k] = static_cast<std::int16_t>(now - previous);
      previous = now;
    }
  }
  return axis;
}

// Below this many output rows per processor, starting threads costs more than it saves.
constexpr int kRowsPerThread = 64;

void ResampleLanczos(const TBitmap32& source, TBitmap32& target, int x, int y, int width,
                     int height, Kernels kernels) {
  if (source.Empty()) throw Error("There is no picture to resample");
  if (!PictureSizeAllowed(width, height)) {
    throw Error("Cannot resample a picture to " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels");
  }
  // 64-bit sums: a rectangle far outside the target must not overflow.
  const auto clip = [](std::int64_t pos, int size, int limit, int& from, int& to) {
    from = static_cast<int>(std::clamp<std::int64_t>(-pos, 0, size));
    to = static_cast<int>(std::clamp<std::int64_t>(limit - pos, 0, size));
  };
  Rect r{};
  clip(x, width, target.Width(), r.x0, r.x1);
  clip(y, height, target.Height(), r.y0, r.y1);
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
  if (width == source.Width() && height == source.Height()) {
    target.CopyFrom(x, y, source);
    return;
  }
  // Output rows are independent: each processor takes a band of them with its own buffers.
  ParallelRanges(r.y0, r.y1, kRowsPerThread, [&](int from, int to) {
    Rect band = r;
    band.y0 = from;
    band.y1 = to;
    Resampler(source, width, height, kernels).Run(target, x, y, band);
  });
}

}  // namespace resample_detail

void ResampleLanczos(const TBitmap32& source, TBitmap32& target, int x, int y, int width,
                     int height) {
  resample_detail::ResampleLanczos(source, target, x, y, width, height,
                                   resample_detail::Kernels::Best);
}

}  // namespace sw
