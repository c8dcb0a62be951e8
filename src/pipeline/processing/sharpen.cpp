#include "pipeline/processing/sharpen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "base/error.h"

namespace sw {
namespace {

// Division truncating toward zero by a power of two: a shift with the sign correction a
// compiler would emit, which vectorises; the common blur kernel divides by 16.
struct ShiftDivide {
  int shift;
  template <typename TAcc>
  TAcc operator()(TAcc s) const {
    constexpr int kSignShift = 8 * sizeof(TAcc) - 1;
    return static_cast<TAcc>((s + ((s >> kSignShift) & ((1 << shift) - 1))) >> shift);
  }
};

struct PlainDivide {
  int divisor;
  template <typename TAcc>
  TAcc operator()(TAcc s) const {
    return static_cast<TAcc>(s / divisor);
  }
};

// One row of the convolution over the bytes of pixels 1 .. width - 2. above, row and below
// are the unchanged copy's rows. Every byte is computed, then alpha bytes take back their
// own value: this keeps the loop free of branches, in fixed blocks that vectorise at -O2.
// TAcc is 16 bits when the kernel is small enough for every sum and product to fit, which
// doubles the lanes per vector.
template <typename TAcc, typename TDivide>
void ConvolveRow(const std::array<int, 9>& kernel, TDivide divide,
                 const std::uint8_t* __restrict above, const std::uint8_t* __restrict row,
                 const std::uint8_t* __restrict below, int width, std::uint8_t* __restrict out) {
  const auto k0 = static_cast<TAcc>(kernel[0]), k1 = static_cast<TAcc>(kernel[1]),
             k2 = static_cast<TAcc>(kernel[2]), k3 = static_cast<TAcc>(kernel[3]),
             k4 = static_cast<TAcc>(kernel[4]), k5 = static_cast<TAcc>(kernel[5]),
             k6 = static_cast<TAcc>(kernel[6]), k7 = static_cast<TAcc>(kernel[7]),
             k8 = static_cast<TAcc>(kernel[8]);
  auto at = [&](int j) __attribute__((always_inline)) {
    const auto s = static_cast<TAcc>(k0 * above[j - 4] + k1 * above[j] + k2 * above[j + 4] +
                                     k3 * row[j - 4] + k4 * row[j] + k5 * row[j + 4] +
                                     k6 * below[j - 4] + k7 * below[j] + k8 * below[j + 4]);
    const TAcc d = divide(s);
    const auto v = static_cast<std::uint8_t>(d < 0 ? 0 : (d > 255 ? 255 : d));
    return (j & 3) == 3 ? row[j] : v;
  };
  constexpr int kBlock = 16;
  const int end = 4 * (width - 1);
  int j = 4;
  for (; j + kBlock <= end; j += kBlock) {
    for (int k = 0; k < kBlock; ++k) out[j + k] = at(j + k);
  }
  for (; j < end; ++j) out[j] = at(j);
}

template <typename TAcc, typename TDivide>
void ConvolveRows(const std::array<int, 9>& kernel, TDivide divide, const TBitmap32& copy,
                  TBitmap32& picture) {
  const auto bytes = [&](int y) { return reinterpret_cast<const std::uint8_t*>(copy.ScanLine(y)); };
  for (int y = 1; y < picture.Height() - 1; ++y) {
    auto* out = reinterpret_cast<std::uint8_t*>(picture.ScanLine(y));
    ConvolveRow<TAcc>(kernel, divide, bytes(y - 1), bytes(y), bytes(y + 1), picture.Width(), out);
  }
}

}  // namespace

int ClampToByte(int value) {
  return std::clamp(value, 0, 255);
}

void CopyPicture(TBitmap32& target, const TBitmap32& source, bool /*copyProperties*/) {
  if (&target != &source) target = source;
}

void Convolve3x3(const std::array<int, 9>& kernel, int divisor, TBitmap32& picture) {
  if (divisor == 0) throw Error("The convolution divisor must not be 0");
  if (picture.Width() < 3 || picture.Height() < 3) return;
  TBitmap32 copy;
  CopyPicture(copy, picture, true);
  int weight = 0;
  for (const int k : kernel) weight += std::abs(k);
  // 255 x the sum of |k| bounds every partial sum and product.
  const bool narrow = weight <= 128;
  if (divisor > 0 && std::has_single_bit(static_cast<unsigned>(divisor))) {
    const ShiftDivide divide{std::countr_zero(static_cast<unsigned>(divisor))};
    narrow ? ConvolveRows<std::int16_t>(kernel, divide, copy, picture)
           : ConvolveRows<int>(kernel, divide, copy, picture);
  } else {
    narrow ? ConvolveRows<std::int16_t>(kernel, PlainDivide{divisor}, copy, picture)
           : ConvolveRows<int>(kernel, PlainDivide{divisor}, copy, picture);
  }
}

void Sharpen(TBitmap32& target, const TBitmap32& source, float amount) {
  TBitmap32 blurred;
  CopyPicture(blurred, source, true);
  Convolve3x3({1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, blurred);
  if (&target != &source) target.SetSize(source.Width(), source.Height());

  // The change for every possible difference, computed once: the 32-bit amount times the
  // integer difference in double precision (exact), cut toward zero. So 0.29f, which is
  // 0.28999999..., adds 28 for a difference of 100.
  const double a = std::isnan(amount) ? 0.0 : static_cast<double>(amount);
  int change[511];
  for (int d = -255; d <= 255; ++d) {
    change[d + 255] = static_cast<int>(std::trunc(std::clamp(a * d, -512.0, 512.0)));
  }

  const std::size_t count = static_cast<std::size_t>(source.Width()) * source.Height();
  const auto* s = reinterpret_cast<const std::uint8_t*>(source.Bits());
  const auto* b = reinterpret_cast<const std::uint8_t*>(blurred.Bits());
  auto* t = reinterpret_cast<std::uint8_t*>(target.Bits());
  for (std::size_t i = 0; i < 4 * count; i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      const int v = s[i + c];
      t[i + c] = static_cast<std::uint8_t>(ClampToByte(v + change[v - b[i + c] + 255]));
    }
    t[i + 3] = s[i + 3];
  }
  // Nothing to signal: whoever shows the target repaints from it.
}

}  // namespace sw
