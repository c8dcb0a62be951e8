/*
 * Decodes BMP data into a TBitmap32, from memory or from a file. Control runs one way: the header
 * is parsed and checked, the palette is read from the bytes between header and pixels, the data
 * size is checked, and only then is the picture allocated and filled by the RLE or the
 * uncompressed decoder. The palette step depends on the reader's position being just behind the
 * header and its masks. The uncompressed decoder reads the file bytes through a raw pointer, so it
 * relies entirely on the earlier checks.
 */
#include "pipeline/formats/bmp_reader.h"

#include <array>
#include <bit>
#include <vector>

#include "pipeline/formats/reader_support.h"

namespace sw {
namespace {

// Values as they stand in the header's compression field; CheckHeader refuses codes that are not
// listed here.
enum : std::uint32_t {
  kBiRgb = 0,
  kBiRle8 = 1,
  kBiRle4 = 2,
  kBiBitfields = 3,
  kBiAlphaBitfields = 6
};

// The defaults matter: headers too short for a compression or palette count field keep kBiRgb and
// 0, which means plain pixels and a full palette. The sign of a stored height goes into topDown.
struct BmpHeader {
  std::uint32_t pixelOffset = 0;
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colorsUsed = 0;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  bool hasMasks = false;
  bool coreHeader = false;  // OS/2 1.x: 3-byte palette entries
};

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct MaskChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t maxValue = 0;

  explicit MaskChannel(std::uint32_t m) : mask(m) {
    // An absent channel must stop here: countr_zero(0) is 32, and shifting a 32-bit value by that
    // much is undefined.
    if (m == 0) return;
    shift = std::countr_zero(m);
    maxValue = m >> shift;
  }
  // Rounds to the nearest of 256 levels. With mask 0x7C00 shift is 10 and maxValue 31, so a stored
  // 16 gives (4080 + 15) / 31 = 132. The masked value cannot exceed maxValue, so the result stays
  // within 255; the 64-bit product keeps wide masks from overflowing.
  std::uint8_t Get(std::uint32_t pixel) const {
    if (maxValue == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 255 + maxValue / 2) /
                                     maxValue);
  }
};

void ReadInfoHeader(TByteReader& in, BmpHeader& h) {
  h.width = in.S32LE();
  const std::int32_t height = in.S32LE();
  in.Skip(2);  // planes
  h.bitCount = in.U16LE();
  h.topDown = height < 0;
  // Widened before the negation, as -2^31 has no positive counterpart in 32 bits.
  h.height = height < 0 ? -static_cast<std::int64_t>(height) : height;
  if (h.headerSize < 20) return;
  h.compression = in.U32LE();
  // The palette count ends at byte 36 of the header; in a shorter one these bytes would already
  // belong to the palette.
  if (h.headerSize >= 36) {
    in.Skip(12);  // image size, resolution
    h.colorsUsed = in.U32LE();
  }
  // OS/2 2.x headers reuse compression 3 and 4 for Huffman and RLE24.
  if ((h.headerSize == 16 || h.headerSize == 64) && h.compression > kBiRle4) {
    in.Fail("BMP compression not supported");
  }
  if (h.headerSize >= 52 && h.headerSize != 64) {
    // Masks lie at file offset 54 whatever the header size. ReadHeader seeks to the header's end
    // afterwards, so the position left here does not matter.
    in.Seek(14 + 40);
    for (int i = 0; i < (h.headerSize >= 56 ? 4 : 3); ++i) h.masks[i] = in.U32LE();
    h.hasMasks = true;
  }
}

BmpHeader ReadHeader(TByteReader& in) {
  if (in.Size() < 2 || in.Data()[0] != 'B' || in.Data()[1] != 'M') in.Fail("not a BMP file");
  in.Skip(2);
  BmpHeader h;
  in.Skip(8);  // file size, reserved
  h.pixelOffset = in.U32LE();
  h.headerSize = in.U32LE();
  if (h.headerSize == 12) {
    // This header has unsigned 16-bit sizes and no compression field, so such pictures are
    // bottom-up and uncompressed.
    h.coreHeader = true;
    h.width = in.U16LE();
    h.height = in.U16LE();
    in.Skip(2);
    h.bitCount = in.U16LE();
  } else if (h.headerSize >= 16 && h.headerSize <= 124) {
    ReadInfoHeader(in, h);
    in.Seek(14 + h.headerSize);
  } else {
    in.Fail("wrong BMP header size");
  }
  // A 40-byte header keeps its masks right after it.
  if (h.headerSize == 40 && (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields)) {
    // Reading the masks also moves the position past them, so that ReadPalette does not take them
    // for colours.
    for (int i = 0; i < (h.compression == kBiAlphaBitfields ? 4 : 3); ++i) h.masks[i] = in.U32LE();
    h.hasMasks = true;
  }
  return h;
}

void CheckHeader(const TByteReader& in, const BmpHeader& h) {
  const int b = h.bitCount;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) {
    in.Fail("bad BMP bit count " + std::to_string(b));
  }
  const std::uint32_t c = h.compression;
  const bool ok = c == kBiRgb || (c == kBiRle8 && b == 8) || (c == kBiRle4 && b == 4) ||
                  ((c == kBiBitfields || c == kBiAlphaBitfields) && (b == 16 || b == 32));
  if (!ok) in.Fail("BMP compression not supported");
  CheckPictureSize(in.FileName(), h.width, h.height);
  // CheckDataSize subtracts pixelOffset from the file size without a test of its own and depends
  // on this one.
  if (h.pixelOffset >= in.Size()) in.Fail("file truncated");
}

// 256 entries; indices beyond the file's palette read its last entry.
std::array<TColor32, 256> ReadPalette(TByteReader& in, const BmpHeader& h) {
  std::array<TColor32, 256> palette{};
  palette.fill(Color32(0, 0, 0));
  if (h.bitCount > 8) return palette;
  const std::uint32_t maxCount = 1u << h.bitCount;
  std::uint32_t count = h.colorsUsed == 0 || h.colorsUsed > maxCount ? maxCount : h.colorsUsed;
  const int entrySize = h.coreHeader ? 3 : 4;
  // Some writers leave out entries they do not use: read what lies before the pixels.
  if (in.Position() < h.pixelOffset) {
    // Example: 8-bit pixels at offset 118 behind a 40-byte header leave 118 - 54 = 64 bytes, so 16
    // entries are read even if the header claims 256.
    count = std::min<std::uint32_t>(count, (h.pixelOffset - in.Position()) / entrySize);
  } else {
    count = 0;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = in.Take(entrySize);
    palette[i] = Color32(p[2], p[1], p[0]);
  }
  if (count == 0) {
    // No palette at all: a grey ramp is the only sensible reading.
    for (std::uint32_t i = 0; i < maxCount; ++i) {
      // With 4 bits the step is 255 / 15 = 17, with 1 bit the ramp is black and white. maxCount is
      // at least 2 because CheckHeader has refused a bit count of 0.
      const auto v = static_cast<std::uint8_t>(i * 255 / (maxCount - 1));
      palette[i] = Color32(v, v, v);
    }
    count = maxCount;
  }
  // count is at least 1 by now, thanks to the ramp, so count - 1 is a valid index. Filling all 256
  // entries lets the decoders index without a range check.
  for (std::uint32_t i = count; i < 256; ++i) palette[i] = palette[count - 1];
  return palette;
}

// The leftmost pixel sits in the highest bits: with 4 bits, x = 0 shifts by 4 and x = 1 by 0. bits
// must be 1, 4 or 8.
void DecodePaletteRow(const std::uint8_t* src, int width, int bits,
                      const std::array<TColor32, 256>& palette, TColor32* dst) {
  const int perByte = 8 / bits;
  const unsigned valueMask = (1u << bits) - 1;
  for (int x = 0; x < width; ++x) {
    const unsigned byte = src[x / perByte];
    const int shift = 8 - bits * (x % perByte + 1);
    dst[x] = palette[(byte >> shift) & valueMask];
  }
}

// Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12 bytes.
std::uint64_t RowSize(const BmpHeader& h) {
  return (static_cast<std::uint64_t>(h.width) * h.bitCount + 31) / 32 * 4;
}

// Before anything is allocated: the pixels must be in the file, RLE data within the ratio
// a run can reach (one byte pair gives at most 255 pixels).
void CheckDataSize(const TByteReader& in, const BmpHeader& h) {
  const std::uint64_t available = in.Size() - h.pixelOffset;
  if (h.compression == kBiRle8 || h.compression == kBiRle4) {
    CheckCompressionRatio(in.FileName(), static_cast<std::uint64_t>(h.width) * h.height, available,
                          128);
    return;
  }
  // The padding of the last row may be missing; its pixels may not.
  const std::uint64_t lastRow = (static_cast<std::uint64_t>(h.width) * h.bitCount + 7) / 8;
  if (RowSize(h) * (h.height - 1) + lastRow > available) in.Fail("file truncated");
}

void DecodeUncompressed(TByteReader& in, const BmpHeader& h,
                        const std::array<TColor32, 256>& palette, TBitmap32& pic) {
  const int w = pic.Width(), hgt = pic.Height();
  const std::uint64_t rowSize = RowSize(h);

  std::array<std::uint32_t, 4> masks = h.masks;
  if (h.compression == kBiRgb) {
    // Plain 16-bit pixels are 5-5-5 with the top bit ignored.
    masks = h.bitCount == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                             : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
    // V4/V5 headers may name an alpha mask for plain 32-bit pixels.
    if (h.bitCount == 32 && h.hasMasks && h.masks[3] != 0) masks[3] = h.masks[3];
  }
  const MaskChannel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
  bool anyAlpha = false;
  for (int row = 0; row < hgt; ++row) {
    const std::uint8_t* src = in.Data() + h.pixelOffset + rowSize * row;
    TColor32* dst = pic.ScanLine(h.topDown ? row : hgt - 1 - row);
    if (h.bitCount <= 8) {
      DecodePaletteRow(src, w, h.bitCount, palette, dst);
    } else if (h.bitCount == 24) {
      for (int x = 0; x < w; ++x) dst[x] = Color32(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
    } else {
      const int bytes = h.bitCount / 8;
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = src + bytes * x;
        std::uint32_t v = p[0] | (p[1] << 8);
        if (bytes == 4) v |= (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
        const std::uint8_t alpha = a.mask ? a.Get(v) : 255;
        // Stays false only if every pixel's alpha came out 0; the pass after the loop then makes
        // the picture opaque.
        anyAlpha |= alpha != 0;
        dst[x] = Color32(r.Get(v), g.Get(v), b.Get(v), alpha);
      }
    }
  }
  // An alpha mask over bytes that are all zero means the writer filled nothing in.
  if (a.mask != 0 && !anyAlpha) {
    for (int y = 0; y < hgt; ++y) {
      for (TColor32* p = pic.ScanLine(y); p != pic.ScanLine(y) + w; ++p) *p |= 0xFF000000u;
    }
  }
}

// RLE8 and RLE4: runs, end-of-line, end-of-bitmap and delta escapes into an index buffer.
void DecodeRle(TByteReader& in, const BmpHeader& h, const std::array<TColor32, 256>& palette,
               TBitmap32& pic) {
  const int w = pic.Width(), hgt = pic.Height();
  const bool four = h.compression == kBiRle4;
  // Starts at 0, so pixels that a delta or an early end skips take palette entry 0. Rows are in
  // file order and flipped only when copied out.
  std::vector<std::uint8_t> index(static_cast<std::size_t>(w) * hgt, 0);
  in.Seek(h.pixelOffset);
  std::int64_t x = 0, y = 0;
  auto put = [&](unsigned value) {
    // A run past the right edge is dropped, not wrapped: x keeps counting, and only an end-of-line
    // or a delta changes y.
    if (x < w && y < hgt) index[static_cast<std::size_t>(y) * w + x] = value;
    ++x;
  };
  while (y < hgt) {
    const unsigned count = in.U8();
    const unsigned value = in.U8();
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i) put(four ? (i % 2 ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      // A delta moves relative to the current place and may leave the picture; put and the loop
      // condition cope with that.
      x += in.U8();
      y += in.U8();
    } else {
      // Five RLE4 pixels take (5 + 1) / 2 = 3 bytes, and 4 are consumed with the padding.
      const std::uint64_t bytes = four ? (value + 1) / 2 : value;
      const std::uint8_t* p = in.Take(bytes + (bytes & 1));  // runs are padded to words
      for (unsigned i = 0; i < value; ++i)
        put(four ? (i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
    }
  }
  for (int row = 0; row < hgt; ++row) {
    const std::uint8_t* src = &index[static_cast<std::size_t>(row) * w];
    TColor32* dst = pic.ScanLine(h.topDown ? row : hgt - 1 - row);
    for (int i = 0; i < w; ++i) dst[i] = palette[src[i]];
  }
}

}  // namespace

void ReadBmpMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target) {
  TByteReader in(data, size, nameForErrors);
  const BmpHeader h = ReadHeader(in);
  // Must precede ReadPalette and CheckDataSize, which use the bit count and pixel offset
  // unchecked.
  CheckHeader(in, h);
  const std::array<TColor32, 256> palette = ReadPalette(in, h);
  CheckDataSize(in, h);
  const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
  TBitmap32 pic;  // SetSize clears once; the filling constructor would clear twice
  pic.SetSize(static_cast<int>(h.width), static_cast<int>(h.height));
  if (rle) {
    DecodeRle(in, h, palette, pic);
  } else {
    DecodeUncompressed(in, h, palette, pic);
  }
  // target is replaced only after decoding has finished, so a failure on the way leaves the
  // caller's picture as it was.
  target = std::move(pic);
}

void ReadBmpFile(const std::string& fileName, TBitmap32& target) {
  const TFileBytes bytes = ReadFileBytes(fileName);
  ReadBmpMemory(bytes.data(), bytes.size(), fileName, target);
}

}  // namespace sw
