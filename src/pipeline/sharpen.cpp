#include "pipeline/sharpen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "pipeline/error.h"

namespace sw {
namespace {

// Division truncating toward zero. A power-of-two divisor becomes a shift with the sign
// correction a compiler would emit; that keeps the common blur kernel (divisor 16) cheap.
class TTruncatingDivisor {
 public:
  explicit TTruncatingDivisor(int divisor) : divisor_(divisor) {
    if (divisor > 0 && std::has_single_bit(static_cast<unsigned>(divisor))) {
      shift_ = std::countr_zero(static_cast<unsigned>(divisor));
    }
  }
  int operator()(int s) const {
    if (shift_ >= 0) return (s + ((s >> 31) & ((1 << shift_) - 1))) >> shift_;
    return s / divisor_;
  }

 private:
  int divisor_;
  int shift_ = -1;
};

// One row of the convolution over the colour bytes of pixels 1 .. width - 2. above, row and
// below are the unchanged copy's rows as bytes; alpha bytes are skipped.
void ConvolveRow(const std::array<int, 9>& k, const TTruncatingDivisor& divide,
                 const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                 int width, std::uint8_t* out) {
  for (int x = 1; x < width - 1; ++x) {
    for (int c = 0; c < 3; ++c) {
      const int j = 4 * x + c;
      const int s = k[0] * above[j - 4] + k[1] * above[j] + k[2] * above[j + 4] +
                    k[3] * row[j - 4] + k[4] * row[j] + k[5] * row[j + 4] + k[6] * below[j - 4] +
                    k[7] * below[j] + k[8] * below[j + 4];
      out[j] = static_cast<std::uint8_t>(ClampToByte(divide(s)));
    }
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
  const int width = picture.Width(), height = picture.Height();
  if (width < 3 || height < 3) return;
  TBitmap32 copy;
  CopyPicture(copy, picture, true);
  const TTruncatingDivisor divide(divisor);
  const auto bytes = [&](int y) { return reinterpret_cast<const std::uint8_t*>(copy.ScanLine(y)); };
  for (int y = 1; y < height - 1; ++y) {
    auto* out = reinterpret_cast<std::uint8_t*>(picture.ScanLine(y));
    ConvolveRow(kernel, divide, bytes(y - 1), bytes(y), bytes(y + 1), width, out);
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
