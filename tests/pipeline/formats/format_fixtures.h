#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw::test {

// The bytes of a file (empty when it cannot be read).
inline std::vector<std::uint8_t> FileBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The marker pictures used for the new formats: red top-left, lime top-right, blue
// bottom-left and white bottom-right quadrant, so that every turn and mirror shows.
// tests/data/<format>/marker.* hold it at 24 x 16.
inline TBitmap32 MarkerPicture(int width = 24, int height = 16) {
  TBitmap32 b(width, height, 0xFFFFFFFF);
  b.FillRectS(0, 0, width / 2, height / 2, 0xFFFF0000);
  b.FillRectS(width / 2, 0, width, height / 2, 0xFF00FF00);
  b.FillRectS(0, height / 2, width / 2, height, 0xFF0000FF);
  return b;
}

struct Quadrants {
  TColor32 topLeft, topRight, bottomLeft, bottomRight;
};

// The colours at the centres of the four quadrants.
inline Quadrants QuadrantsOf(const TBitmap32& b) {
  const int w = b.Width(), h = b.Height();
  return {b.Pixel(w / 4, h / 4), b.Pixel(3 * w / 4, h / 4), b.Pixel(w / 4, 3 * h / 4),
          b.Pixel(3 * w / 4, 3 * h / 4)};
}

constexpr TColor32 kRed = 0xFFFF0000, kLime = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF;

// What a viewer shows of the marker picture stored with that EXIF orientation.
inline Quadrants ShownWithOrientation(int orientation) {
  switch (orientation) {
    case 2: return {kLime, kRed, kWhite, kBlue};   // mirrored left to right
    case 3: return {kWhite, kBlue, kLime, kRed};   // turned 180 degrees
    case 4: return {kBlue, kWhite, kRed, kLime};   // mirrored top to bottom
    case 5: return {kRed, kBlue, kLime, kWhite};   // mirrored along the main diagonal
    case 6: return {kBlue, kRed, kWhite, kLime};   // turned 90 degrees clockwise
    case 7: return {kWhite, kLime, kBlue, kRed};   // mirrored along the other diagonal
    case 8: return {kLime, kWhite, kRed, kBlue};   // turned 90 degrees counter-clockwise
    default: return {kRed, kLime, kBlue, kWhite};
  }
}

inline bool NearColour(TColor32 a, TColor32 b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) >
        tolerance) {
      return false;
    }
  }
  return true;
}

inline ::testing::AssertionResult ShowsQuadrants(const TBitmap32& b, const Quadrants& q,
                                                 int tolerance) {
  const Quadrants got = QuadrantsOf(b);
  const TColor32 want[] = {q.topLeft, q.topRight, q.bottomLeft, q.bottomRight};
  const TColor32 have[] = {got.topLeft, got.topRight, got.bottomLeft, got.bottomRight};
  for (int i = 0; i < 4; ++i) {
    if (!NearColour(have[i], want[i], tolerance)) {
      return ::testing::AssertionFailure() << "quadrant " << i << " is " << std::hex << have[i]
                                           << ", expected " << want[i];
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace sw::test
