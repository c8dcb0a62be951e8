/*
 * Helpers for building binary input byte by byte and for checking the decoded picture against an
 * expected one. The Put functions and Append extend a byte vector at its end, so calls are written
 * in the order of the bytes.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw::test {

using Bytes = std::vector<std::uint8_t>;

// Byte i of v; bytes past the eighth are 0 (a shift by 64 or more is undefined).
inline std::uint8_t ByteOf(std::uint64_t v, int i) {
  return i < 8 ? static_cast<std::uint8_t>(v >> (8 * i)) : 0;
}

// The value 0x1234 in 4 bytes is appended as 34 12 00 00; higher bytes that do not fit the given
// count are dropped.
inline void PutLE(Bytes& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(ByteOf(v, i));
}

inline void PutBE(Bytes& b, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(ByteOf(v, i));
}

// The two must be different vectors, since insert may not take a range from the vector it grows.
inline void Append(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}

inline std::string AsString(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// A picture from rows of 0xAARRGGBB values.
inline TBitmap32 Picture(const std::vector<std::vector<TColor32>>& rows) {
  // The first row sets the width, so there must be at least one row and none may be shorter than
  // the first.
  TBitmap32 pic(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < pic.Height(); ++y) {
    for (int x = 0; x < pic.Width(); ++x) pic.Pixel(x, y) = rows[y][x];
  }
  return pic;
}

// Every pixel of actual equals expected, within tolerance per channel.
inline ::testing::AssertionResult SamePixels(const TBitmap32& actual, const TBitmap32& expected,
                                             int tolerance = 0) {
  // Comparing sizes first keeps the pixel loop within both pictures.
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
    return ::testing::AssertionFailure()
           << "size " << actual.Width() << "x" << actual.Height() << ", expected "
           << expected.Width() << "x" << expected.Height();
  }
  for (int y = 0; y < actual.Height(); ++y) {
    for (int x = 0; x < actual.Width(); ++x) {
      const TColor32 a = actual.Pixel(x, y), e = expected.Pixel(x, y);
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((e >> shift) & 255);
        if (d > tolerance || d < -tolerance) {
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") is " << std::hex << a << ", expected " << e;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace sw::test
