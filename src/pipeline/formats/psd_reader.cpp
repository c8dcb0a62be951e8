#include "pipeline/formats/psd_reader.h"

#include <array>
#include <vector>

#include "pipeline/formats/reader_support.h"

namespace sw {
namespace {

enum PsdMode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kDuotone = 8 };

struct PsdHeader {
  int channels = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  int depth = 0;
  int mode = 0;
  std::array<TColor32, 256> palette{};
  int transparentIndex = -1;
  bool mergedAlpha = false;  // the first extra channel is the merged picture's transparency
};

// Channels that carry colour in each mode; an alpha channel may follow them.
int ColourChannels(int mode) {
  switch (mode) {
    case kRgb:
      return 3;
    case kCmyk:
      return 4;
    default:
      return 1;
  }
}

PsdHeader ReadHeader(TByteReader& in) {
  if (in.Size() < 4 || std::string(reinterpret_cast<const char*>(in.Data()), 4) != "8BPS") {
    in.Fail("not a PSD file");
  }
  in.Skip(4);
  PsdHeader h;
  if (in.U16BE() != 1) in.Fail("unsupported PSD version");
  in.Skip(6);
  h.channels = in.U16BE();
  h.height = in.U32BE();
  h.width = in.U32BE();
  h.depth = in.U16BE();
  h.mode = in.U16BE();
  if (h.channels < 1 || h.channels > 56) in.Fail("bad PSD channel count");
  const bool depthOk = h.mode == kBitmap ? h.depth == 1 : (h.depth == 8 || h.depth == 16);
  if (!depthOk) in.Fail("unsupported PSD bit depth " + std::to_string(h.depth));
  if (h.mode != kBitmap && h.mode != kGrey && h.mode != kIndexed && h.mode != kRgb &&
      h.mode != kCmyk && h.mode != kDuotone) {
    in.Fail("unsupported PSD colour mode " + std::to_string(h.mode));
  }
  if (h.channels < ColourChannels(h.mode)) in.Fail("bad PSD channel count");
  CheckPictureSize(in.FileName(), h.width, h.height);
  return h;
}

void ReadColourModeData(TByteReader& in, PsdHeader& h) {
  const std::uint32_t length = in.U32BE();
  const std::size_t start = in.Position();
  if (h.mode == kIndexed) {
    if (length < 768) in.Fail("PSD palette missing");
    const std::uint8_t* p = in.Take(768);  // all reds, then all greens, then all blues
    for (int i = 0; i < 256; ++i) h.palette[i] = Color32(p[i], p[256 + i], p[512 + i]);
  }
  in.Seek(start);
  in.Skip(length);
}

// Image resources: only the transparent palette index (1047) matters here.
void ReadImageResources(TByteReader& in, PsdHeader& h) {
  const std::uint32_t length = in.U32BE();
  if (length > in.Remaining()) in.Fail("file truncated");
  const std::size_t end = in.Position() + length;
  while (end - in.Position() >= 12) {
    if (std::string(reinterpret_cast<const char*>(in.Take(4)), 4) != "8BIM") break;
    const std::uint16_t id = in.U16BE();
    const std::uint8_t nameLength = in.U8();
    in.Skip(((nameLength + 2u) & ~1u) - 1);  // Pascal name, padded to an even size
    const std::uint32_t size = in.U32BE();
    if (size > end - std::min(end, in.Position())) break;
    if (id == 1047 && size >= 2 && h.mode == kIndexed) {
      const std::size_t at = in.Position();
      h.transparentIndex = in.U16BE();
      in.Seek(at);
    }
    in.Skip(size + (size & 1));
    if (in.Position() > end) break;
  }
  in.Seek(end);
}

// A negative layer count says the first extra channel holds the merged transparency.
void ReadLayerSection(TByteReader& in, PsdHeader& h) {
  const std::uint32_t length = in.U32BE();
  if (length > in.Remaining()) in.Fail("file truncated");
  const std::size_t end = in.Position() + length;
  if (length >= 6) {
    const std::uint32_t layerInfoLength = in.U32BE();
    if (layerInfoLength >= 2) h.mergedAlpha = in.S16BE() < 0;
  }
  in.Seek(end);
}

// PackBits into exactly out.size() bytes; a run past the row or a short row is damage.
void UnpackBitsRow(TByteReader& in, const std::uint8_t* src, std::size_t srcSize,
                   std::vector<std::uint8_t>& out) {
  std::size_t s = 0, d = 0;
  const std::size_t n = out.size();
  while (d < n) {
    if (s >= srcSize) in.Fail("damaged RLE data");
    const int header = static_cast<std::int8_t>(src[s++]);
    if (header >= 0) {
      const std::size_t count = header + 1;
      if (count > srcSize - s || count > n - d) in.Fail("damaged RLE data");
      std::copy(src + s, src + s + count, out.begin() + d);
      s += count;
      d += count;
    } else if (header != -128) {
      const std::size_t count = 1 - header;
      if (s >= srcSize || count > n - d) in.Fail("damaged RLE data");
      std::fill(out.begin() + d, out.begin() + d + count, src[s++]);
      d += count;
    }
  }
}

// The merged picture, one plane of 8-bit samples per used channel.
std::vector<std::vector<std::uint8_t>> ReadPlanes(TByteReader& in, const PsdHeader& h, int used) {
  const std::uint16_t compression = in.U16BE();
  if (compression > 1) in.Fail("unsupported PSD compression " + std::to_string(compression));
  const std::size_t rowBytes = (static_cast<std::size_t>(h.width) * h.depth + 7) / 8;
  const std::size_t rows = static_cast<std::size_t>(h.height) * h.channels;
  const std::size_t pixels = static_cast<std::size_t>(h.width) * h.height;
  if (compression == 0) {
    if (rowBytes * h.height * used > in.Remaining()) in.Fail("file truncated");
  } else {
    if (rows * 2 > in.Remaining()) in.Fail("file truncated");
    // A two-byte PackBits run yields at most 128 bytes.
    CheckCompressionRatio(in.FileName(), rowBytes * h.height * used, in.Remaining(), 64);
  }
  std::vector<std::uint16_t> counts;
  if (compression == 1) {
    counts.resize(rows);
    for (auto& c : counts) c = in.U16BE();
  }
  std::vector<std::vector<std::uint8_t>> planes(used, std::vector<std::uint8_t>(pixels));
  std::vector<std::uint8_t> row(rowBytes);
  for (int c = 0; c < used; ++c) {
    for (std::int64_t y = 0; y < h.height; ++y) {
      if (compression == 0) {
        const std::uint8_t* p = in.Take(rowBytes);
        std::copy(p, p + rowBytes, row.begin());
      } else {
        const std::uint16_t n = counts[static_cast<std::size_t>(c) * h.height + y];
        UnpackBitsRow(in, in.Take(n), n, row);
      }
      std::uint8_t* dst = planes[c].data() + static_cast<std::size_t>(y) * h.width;
      for (std::int64_t x = 0; x < h.width; ++x) {
        if (h.depth == 1) {
          dst[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;  // 1 is black ink
        } else if (h.depth == 16) {
          dst[x] = static_cast<std::uint8_t>(((row[2 * x] << 8 | row[2 * x + 1]) + 128) / 257);
        } else {
          dst[x] = row[x];
        }
      }
    }
  }
  return planes;
}

void Compose(const PsdHeader& h, const std::vector<std::vector<std::uint8_t>>& planes, bool alpha,
             TBitmap32& pic) {
  const std::size_t count = static_cast<std::size_t>(h.width) * h.height;
  const int alphaPlane = ColourChannels(h.mode);
  TColor32* out = pic.Bits();
  for (std::size_t i = 0; i < count; ++i) {
    TColor32 c;
    if (h.mode == kRgb) {
      c = Color32(planes[0][i], planes[1][i], planes[2][i]);
    } else if (h.mode == kCmyk) {
      // Stored inverted: 255 is no ink.
      const unsigned k = planes[3][i];
      c = Color32(static_cast<std::uint8_t>(planes[0][i] * k / 255),
                  static_cast<std::uint8_t>(planes[1][i] * k / 255),
                  static_cast<std::uint8_t>(planes[2][i] * k / 255));
    } else if (h.mode == kIndexed) {
      c = h.palette[planes[0][i]];
      if (planes[0][i] == h.transparentIndex) c &= 0x00FFFFFFu;
    } else {
      c = Color32(planes[0][i], planes[0][i], planes[0][i]);
    }
    if (alpha) c = (c & 0x00FFFFFFu) | (TColor32{planes[alphaPlane][i]} << 24);
    out[i] = c;
  }
}

}  // namespace

void ReadPsdMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target) {
  TByteReader in(data, size, nameForErrors);
  PsdHeader h = ReadHeader(in);
  ReadColourModeData(in, h);
  ReadImageResources(in, h);
  ReadLayerSection(in, h);
  const bool alpha = h.mergedAlpha && h.mode != kIndexed && h.mode != kBitmap &&
                     h.channels > ColourChannels(h.mode);
  const int used = ColourChannels(h.mode) + (alpha ? 1 : 0);
  const auto planes = ReadPlanes(in, h, used);
  TBitmap32 pic;  // SetSize clears once; the filling constructor would clear twice
  pic.SetSize(static_cast<int>(h.width), static_cast<int>(h.height));
  Compose(h, planes, alpha, pic);
  target = std::move(pic);
}

void ReadPsdFile(const std::string& fileName, TBitmap32& target) {
  const TFileBytes bytes = ReadFileBytes(fileName);
  ReadPsdMemory(bytes.data(), bytes.size(), fileName, target);
}

}  // namespace sw
