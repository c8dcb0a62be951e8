#include "pipeline/colour/shaper_wide.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's AVX-512 headers start some vectors undefined on purpose and then warn about it.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define SW_WIDE_SHAPER 1
#else
#define SW_WIDE_SHAPER 0
#endif

namespace sw {
namespace {

constexpr double kLinearMax = 32767;  // linear light in 15 bits: vpmaddwd takes signed words
// Matrix entries in 16-bit words (|entry| < 4), scaled so that linear light 1 comes out as
// 2^28: its float then differs from that of 1 only in the exponent.
constexpr double kRowScale = (1 << 28) / kLinearMax;
constexpr std::uint32_t kScaleExponent = 28 << 23;

// The sRGB curve in float: 8 segments per octave from 2^-13 (below it every level is 0) to
// 1, 104 segments, each a line over the next 8 bits of the mantissa. Entry: the line's level
// at the segment start (plus 0.5 for rounding) times 128 in the high half, its rise per step
// of those 8 bits times 65536 in the low half.
constexpr std::uint32_t kLowestBits = (127 - 13) << 23;  // 2^-13 as a float
constexpr int kSegments = 104;

double SrgbLevel(double linear) {
  const double v = std::clamp(linear, 0.0, 1.0);
  return 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

struct TEncodeTable {
  alignas(64) std::uint32_t entry[128];

  TEncodeTable() {
    for (int s = 0; s < kSegments; ++s) {
      // Least squares over the segment, sampled at eight points per step.
      double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
      for (std::uint32_t t = 0; t < 256; ++t) {
        for (std::uint32_t part = 0; part < 8; ++part) {
          const std::uint32_t bits = kLowestBits + (std::uint32_t(s) << 20) + (t << 12) +
                                     (part << 9) + 256;
          const double y = SrgbLevel(std::bit_cast<float>(bits));
          n += 1;
          sx += t;
          sy += y;
          sxx += double(t) * t;
          sxy += t * y;
        }
      }
      const double rise = (n * sxy - sx * sy) / (n * sxx - sx * sx);
      const double start = (sy - rise * sx) / n;
      const auto high = static_cast<std::uint32_t>(std::lround((start + 0.5) * 128));
      const auto low = static_cast<std::uint32_t>(std::lround(rise * 65536));
      entry[s] = high << 16 | low;
    }
    std::fill(entry + kSegments, entry + 128, entry[kSegments - 1]);
  }
};

const TEncodeTable& EncodeTable() {
  static const TEncodeTable table;
  return table;
}

bool Supported() {
#if SW_WIDE_SHAPER
  if constexpr (std::endian::native != std::endian::little) return false;
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
#else
  return false;
#endif
}

std::atomic<bool> enabled{true};

#if SW_WIDE_SHAPER
#define SW_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// 256-entry byte table look-up of every byte of v; top: the bytes of v at 128 or above.
SW_WIDE inline __m512i LookUp(const std::uint8_t* table, __m512i v, __mmask64 top) {
  const __m512i below = _mm512_permutex2var_epi8(_mm512_load_si512(table), v,
                                                 _mm512_load_si512(table + 64));
  const __m512i above = _mm512_permutex2var_epi8(_mm512_load_si512(table + 128), v,
                                                 _mm512_load_si512(table + 192));
  return _mm512_mask_blend_epi8(top, below, above);
}

// Linear light (2^28 = 1) to sRGB levels, one per 32-bit lane.
SW_WIDE inline __m512i Encode(const std::uint32_t* table, __m512i linear) {
  constexpr std::uint32_t kLowest = kLowestBits + kScaleExponent;
  const __m512 lowest = _mm512_castsi512_ps(_mm512_set1_epi32(kLowest));
  const __m512 belowOne = _mm512_castsi512_ps(_mm512_set1_epi32(0x3F7FFFFF + kScaleExponent));
  __m512 f = _mm512_cvtepi32_ps(linear);
  f = _mm512_min_ps(_mm512_max_ps(f, lowest), belowOne);
  const __m512i bits = _mm512_castps_si512(f);
  const __m512i segment = _mm512_srli_epi32(_mm512_sub_epi32(bits, _mm512_set1_epi32(kLowest)), 20);
  const __m512i e0 = _mm512_permutex2var_epi32(_mm512_load_si512(table), segment,
                                               _mm512_load_si512(table + 16));
  const __m512i e1 = _mm512_permutex2var_epi32(_mm512_load_si512(table + 32), segment,
                                               _mm512_load_si512(table + 48));
  const __m512i e2 = _mm512_permutex2var_epi32(_mm512_load_si512(table + 64), segment,
                                               _mm512_load_si512(table + 80));
  const __m512i e3 = _mm512_permutex2var_epi32(_mm512_load_si512(table + 96), segment,
                                               _mm512_load_si512(table + 112));
  const __mmask16 bit5 = _mm512_test_epi32_mask(segment, _mm512_set1_epi32(32));
  const __mmask16 bit6 = _mm512_test_epi32_mask(segment, _mm512_set1_epi32(64));
  const __m512i entry = _mm512_mask_blend_epi32(bit6, _mm512_mask_blend_epi32(bit5, e0, e1),
                                                _mm512_mask_blend_epi32(bit5, e2, e3));
  // start x 512 + rise x step in one vpmaddwd: words (rise, start) times (step, 512).
  const __m512i step = _mm512_ternarylogic_epi32(_mm512_srli_epi32(bits, 12), _mm512_set1_epi32(0xFF),
                                                 _mm512_set1_epi32(512 << 16), 0xEA);
  return _mm512_srli_epi32(_mm512_madd_epi16(entry, step), 16);
}

SW_WIDE void ApplyWide(const TWideShaper& w, TColor32* pixels, std::size_t count) {
  const std::uint32_t* table = EncodeTable().entry;
  // The low 32 bits of each 64-bit sum, back in pixel order (see the unpacks below).
  const __m512i order = _mm512_setr_epi32(0, 2, 16, 18, 4, 6, 20, 22, 8, 10, 24, 26, 12, 14, 28, 30);
  const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  constexpr __mmask64 kBlue = 0x1111111111111111ull, kGreen = kBlue << 1;
  __m512i rows[3];
  for (int k = 0; k < 3; ++k) {
    rows[k] = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w.row[k])));
  }
  for (std::size_t i = 0; i < count; i += 16) {
    const std::size_t n = std::min<std::size_t>(16, count - i);
    const __mmask16 m = n == 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1);
    const __m512i p = _mm512_maskz_loadu_epi32(m, pixels + i);
    const __mmask64 top = _mm512_movepi8_mask(p);
    __m512i low = LookUp(w.low[2], p, top);
    __m512i high = LookUp(w.high[2], p, top);
    if (!w.sameCurves) {
      low = _mm512_mask_blend_epi8(kBlue, low, LookUp(w.low[0], p, top));
      high = _mm512_mask_blend_epi8(kBlue, high, LookUp(w.high[0], p, top));
      low = _mm512_mask_blend_epi8(kGreen, low, LookUp(w.low[1], p, top));
      high = _mm512_mask_blend_epi8(kGreen, high, LookUp(w.high[1], p, top));
    }
    // Words blue, green, red, alpha: pixels 0, 1, 4, 5, ... in the first, 2, 3, 6, 7, ... in
    // the second.
    const __m512i first = _mm512_unpacklo_epi8(low, high);
    const __m512i second = _mm512_unpackhi_epi8(low, high);
    __m512i out = _mm512_and_si512(p, alpha);
    for (int k = 0; k < 3; ++k) {
      __m512i a = _mm512_madd_epi16(first, rows[k]);
      a = _mm512_add_epi32(a, _mm512_srli_epi64(a, 32));
      __m512i b = _mm512_madd_epi16(second, rows[k]);
      b = _mm512_add_epi32(b, _mm512_srli_epi64(b, 32));
      const __m512i linear = _mm512_permutex2var_epi32(a, order, b);
      out = _mm512_or_si512(out, _mm512_slli_epi32(Encode(table, linear), 16 - 8 * k));
    }
    _mm512_mask_storeu_epi32(pixels + i, m, out);
  }
}
#endif

}  // namespace

bool BuildWideShaper(const double linear[3][256], const double matrix[9], TWideShaper& wide) {
  for (int k = 0; k < 3; ++k) {
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
      const double entry = matrix[3 * k + c];
      // Words below 2^15, and three products of a row add up below 2^31.
      if (!(std::abs(entry) < 3.99)) return false;
      sum += std::abs(entry);
    }
    if (!(sum < 7.9)) return false;
  }
  for (int c = 0; c < 3; ++c) {
    const int place = 2 - c;  // red is the third byte in memory
    for (int v = 0; v < 256; ++v) {
      const auto l = static_cast<int>(std::lround(std::clamp(linear[c][v], 0.0, 1.0) * kLinearMax));
      wide.low[place][v] = static_cast<std::uint8_t>(l & 0xFF);
      wide.high[place][v] = static_cast<std::uint8_t>(l >> 8);
    }
  }
  wide.sameCurves = std::memcmp(wide.low[0], wide.low[1], 256) == 0 &&
                    std::memcmp(wide.low[0], wide.low[2], 256) == 0 &&
                    std::memcmp(wide.high[0], wide.high[1], 256) == 0 &&
                    std::memcmp(wide.high[0], wide.high[2], 256) == 0;
  for (int k = 0; k < 3; ++k) {
    for (int pixel = 0; pixel < 2; ++pixel) {
      std::int16_t* words = wide.row[k] + 4 * pixel;
      for (int place = 0; place < 3; ++place) {
        words[place] = static_cast<std::int16_t>(std::lround(matrix[3 * k + (2 - place)] * kRowScale));
      }
      words[3] = 0;
    }
  }
  EncodeTable();
  return true;
}

bool WideShaperAvailable() {
  static const bool supported = Supported();
  return supported && enabled.load(std::memory_order_relaxed);
}

void EnableWideShaper(bool on) { enabled.store(on, std::memory_order_relaxed); }

void ApplyWideShaper(const TWideShaper& wide, TColor32* pixels, std::size_t count) {
#if SW_WIDE_SHAPER
  ApplyWide(wide, pixels, count);
#else
  (void)wide;
  (void)pixels;
  (void)count;
#endif
}

}  // namespace sw
