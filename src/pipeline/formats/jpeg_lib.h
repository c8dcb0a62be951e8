#pragma once

// The shared libjpeg layer under the codec adapter and TJPEGImage. libjpeg reports errors by
// calling a function that must not return; here it jumps back to a setjmp placed in small
// functions whose frames hold nothing with a destructor, so no C++ object is skipped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw::jpeg {

// Where a libjpeg call failed, and what the library said.
struct TFault {
  enum class Stage { kNone, kInit, kHeader, kBody };
  Stage stage = Stage::kNone;
  int code = 0;
  std::string text;

  bool Failed() const { return stage != Stage::kNone; }
};

// What is wrong with the file, in plain words, for a fault from reading JPEG data: "The file
// is empty.", "The file ends before the picture does.", "The file is not a JPEG picture." and
// so on, as one sentence for someone who knows nothing of JPEG. "" for a fault that is not
// the file's (encoding) or whose text says it plainly already (a refused picture size).
std::string PlainFault(const TFault& fault);

struct THeader {
  int width = 0;
  int height = 0;
  int components = 0;
};

// Reads only the frame header of the JPEG data.
TFault ReadHeader(const std::uint8_t* data, std::size_t size, THeader& header);

// Decodes JPEG data into picture: grey and colour files as opaque RGB, CMYK/YCCK files
// converted to RGB. Sizes beyond PictureSizeAllowed fail at the header stage with code -1.
// picture is only replaced when decoding succeeded.
TFault Decode(const std::uint8_t* data, std::size_t size, TBitmap32& picture);

// The smallest picture a caller can use, asked with the size the file holds; 0 x 0 for the
// full size.
struct TMinimumSize {
  int width = 0;
  int height = 0;
};
using TSizeRequest = std::function<TMinimumSize(int width, int height)>;

// The eighths of its size (1, 2, 4, 6, or 8 for the full size) at which DecodeScaled decodes
// a picture of width x height for the minimum size need.
unsigned DecodeEighths(unsigned width, unsigned height, TMinimumSize need);

// As Decode, but decodes at 1/8, 1/4, 1/2 or 3/4 of the size (libjpeg's DCT scaling, far
// less work and memory), the smallest that still covers the size request gives for the
// file's size.
// rows, when given, is called with each batch of rows right after the decoder wrote them
// (count pixels from the first row's start, whole rows), while they are still in the cache.
using TRowHook = std::function<void(TColor32* pixels, std::size_t count)>;
TFault DecodeScaled(const std::uint8_t* data, std::size_t size, const TSizeRequest& request,
                    TBitmap32& picture, const TRowHook& rows = {});

// CMYK pixels as they stand in a CMYK or YCCK JPEG file, for colour management by the
// file's own profile: 4 bytes per pixel (C, M, Y, K), inverted when an Adobe marker says so
// (255 = no ink). Fails with code -3 when the file holds no CMYK picture; the size checks
// are Decode's.
struct TInk {
  int width = 0;
  int height = 0;
  bool inverted = false;
  std::vector<std::uint8_t> bytes;
};
TFault DecodeInk(const std::uint8_t* data, std::size_t size, TInk& ink);

// Rows of pixels to encode: `components` bytes per pixel, 4 (B, G, R, unused) or 3 (B, G, R).
struct TRows {
  const std::uint8_t* base = nullptr;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
  int components = 4;
};

struct TEncodeOptions {
  int quality = 90;
  // Optimised Huffman tables: smaller files at the same quality, still baseline.
  bool optimizeCoding = true;
};

// Encodes rows as a baseline JFIF file (4:2:0, integer DCT) into out (replaced). Rows
// without colour (red = green = blue everywhere) give a one-channel grey file.
TFault Encode(const TRows& rows, const TEncodeOptions& options, std::vector<std::uint8_t>& out);

TRows RowsOf(const TBitmap32& picture);

}  // namespace sw::jpeg
