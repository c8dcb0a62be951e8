#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/reader_support.h"

namespace sw {

// Channel storage of Paint Shop Pro files: one compressed stream per colour channel or
// mask, rows of 1, 4 or 8 bits per pixel, usually padded to 4 bytes.

enum PspCompression : std::uint16_t { kPspNone = 0, kPspRle = 1, kPspLz77 = 2, kPspJpeg = 3 };

// One decompressed channel of a width x height bitmap.
struct PspChannel {
  // 0 layer image, 1 layer transparency, 2 layer user mask, 8 composite, 9 its transparency
  std::uint16_t bitmapType = 0;
  std::uint16_t channelType = 0;  // 0 index or grey, 1 red, 2 green, 3 blue
  int bits = 8;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bytes;

  // Sample at column x of row y: a palette index, a grey level or one colour.
  std::uint8_t Sample(int x, int y) const {
    const std::uint8_t* row = bytes.data() + stride * static_cast<std::size_t>(y);
    if (bits == 8) return row[x];
    if (bits == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    return (row[x / 8] >> (7 - x % 8)) & 1;
  }
};

// Reads the channel sub-block whose data lies in [start, end) of the reader (after the
// block header) and decompresses it for a bitmap of width x height at the given bits per
// sample; a user mask channel (bitmap type 2), which covers the layer's saved mask rectangle
// rather than its saved picture, for one of maskWidth x maskHeight. majorVersion 3 files
// have no chunk-size field in front of the channel info.
PspChannel ReadPspChannel(TByteReader& in, std::size_t start, std::size_t end,
                          std::size_t initialLength, int majorVersion, int compression, int width,
                          int height, int bits, int maskWidth = 0, int maskHeight = 0);

}  // namespace sw
