#include "pipeline/formats/psd_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <vector>

#include "pipeline/formats/colour_models.h"
#include "pipeline/formats/reader_support.h"

namespace sw {
namespace {

enum PsdMode {
  kBitmap = 0,
  kGrey = 1,
  kIndexed = 2,
  kRgb = 3,
  kCmyk = 4,
  kMultichannel = 7,
  kDuotone = 8,
  kLab = 9
};

// An extra channel that holds a spot colour's ink (255 = none), shown over the composite.
struct SpotInk {
  int channel = 0;
  TColor32 colour = 0;
  double solidity = 0;  // 0 prints like a transparent ink, 1 covers what lies below
};

struct PsdHeader {
  int channels = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  int depth = 0;
  int mode = 0;
  std::array<TColor32, 256> palette{};
  int transparentIndex = -1;
  bool mergedAlpha = false;  // the first extra channel is the merged picture's transparency
  std::vector<SpotInk> spots;

  // Channels that carry colour; an alpha channel and spot channels may follow them.
  // Multichannel files hold inks like CMYK (255 = no ink): four or more are shown as CMYK,
  // three as the red, green and blue they were made from, fewer as grey.
  int ColourChannels() const {
    switch (mode) {
      case kRgb:
      case kLab:
        return 3;
      case kCmyk:
        return 4;
      case kMultichannel:
        return channels >= 4 ? 4 : channels == 3 ? 3 : 1;
      default:
        return 1;
    }
  }
};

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
  const bool depthOk = h.mode == kBitmap    ? h.depth == 1
                       : h.mode == kIndexed ? h.depth == 8
                                            : (h.depth == 8 || h.depth == 16 || h.depth == 32);
  if (!depthOk) in.Fail("unsupported PSD bit depth " + std::to_string(h.depth));
  if (h.mode != kBitmap && h.mode != kGrey && h.mode != kIndexed && h.mode != kRgb &&
      h.mode != kCmyk && h.mode != kMultichannel && h.mode != kDuotone && h.mode != kLab) {
    in.Fail("unsupported PSD colour mode " + std::to_string(h.mode));
  }
  if (h.channels < h.ColourChannels()) in.Fail("bad PSD channel count");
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

// A colour of Photoshop's colour structure: space, then four 16-bit components.
bool SpotColour(TByteReader& in, TColor32& colour) {
  const std::uint16_t space = in.U16BE();
  std::uint16_t v[4];
  for (auto& c : v) c = in.U16BE();
  const auto byte = [](unsigned c) { return static_cast<std::uint8_t>(c >> 8); };
  switch (space) {
    case 0:  // RGB
      colour = Color32(byte(v[0]), byte(v[1]), byte(v[2]));
      return true;
    case 2:  // CMYK, 65535 meaning no ink
      colour = Color32(byte(v[0] * (v[3] / 65535.0)), byte(v[1] * (v[3] / 65535.0)),
                       byte(v[2] * (v[3] / 65535.0)));
      return true;
    case 7:  // Lab: L 0..10000, a and b signed in 1/100
      colour = LabToSrgb(v[0] / 100.0, static_cast<std::int16_t>(v[1]) / 100.0,
                         static_cast<std::int16_t>(v[2]) / 100.0);
      return true;
    case 8: {  // grey: 0..10000 of black
      const auto g = static_cast<std::uint8_t>(255 - std::min<unsigned>(v[0], 10000) * 255 / 10000);
      colour = Color32(g, g, g);
      return true;
    }
    default:
      return false;
  }
}

// Display information (1077): for each extra channel in order, its colour, opacity and
// kind; kind 2 marks a spot colour.
void ReadDisplayInfo(TByteReader& in, std::size_t end, PsdHeader& h) {
  if (end - in.Position() < 4) return;
  in.Skip(4);  // version
  for (int extra = 0; end - in.Position() >= 13; ++extra) {
    TColor32 colour = 0;
    const bool known = SpotColour(in, colour);
    const std::uint16_t opacity = in.U16BE();
    const std::uint8_t kind = in.U8();
    const int channel = h.ColourChannels() + extra;
    if (kind == 2 && known && channel < h.channels && h.mode != kIndexed && h.mode != kBitmap) {
      h.spots.push_back({channel, colour, std::min<std::uint16_t>(opacity, 100) / 100.0});
    }
  }
}

// Image resources: the transparent palette index (1047) and the spot channels (1077).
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
    const std::size_t at = in.Position();
    if (id == 1047 && size >= 2 && h.mode == kIndexed) h.transparentIndex = in.U16BE();
    if (id == 1077) ReadDisplayInfo(in, at + size, h);
    in.Seek(at);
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

using Plane = std::vector<std::uint16_t>;

float FloatBE(const std::uint8_t* p) {
  const std::uint32_t bits = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                             std::uint32_t{p[2]} << 8 | p[3];
  return std::bit_cast<float>(bits);
}

// The merged picture: one plane per channel that is wanted (the others are passed over),
// samples scaled to 0..65535; 32-bit samples are linear light and stay so.
std::vector<Plane> ReadPlanes(TByteReader& in, const PsdHeader& h,
                              const std::vector<bool>& wanted) {
  const int used = static_cast<int>(std::count(wanted.begin(), wanted.end(), true));
  const std::uint16_t compression = in.U16BE();
  if (compression > 1) in.Fail("unsupported PSD compression " + std::to_string(compression));
  const std::size_t rowBytes = (static_cast<std::size_t>(h.width) * h.depth + 7) / 8;
  const std::size_t rows = static_cast<std::size_t>(h.height) * h.channels;
  const std::size_t pixels = static_cast<std::size_t>(h.width) * h.height;
  if (compression == 0) {
    const int last = static_cast<int>(wanted.rend() - std::find(wanted.rbegin(), wanted.rend(), true));
    if (rowBytes * h.height * last > in.Remaining()) in.Fail("file truncated");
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
  std::vector<Plane> planes;
  planes.reserve(used);
  std::vector<std::uint8_t> row(rowBytes);
  for (int c = 0; c < h.channels && static_cast<int>(planes.size()) < used; ++c) {
    if (!wanted[c]) {
      if (compression == 0) {
        in.Skip(rowBytes * h.height);
      } else {
        for (std::int64_t y = 0; y < h.height; ++y) {
          in.Skip(counts[static_cast<std::size_t>(c) * h.height + y]);
        }
      }
      continue;
    }
    Plane& plane = planes.emplace_back(pixels);
    for (std::int64_t y = 0; y < h.height; ++y) {
      if (compression == 0) {
        const std::uint8_t* p = in.Take(rowBytes);
        std::copy(p, p + rowBytes, row.begin());
      } else {
        const std::uint16_t n = counts[static_cast<std::size_t>(c) * h.height + y];
        UnpackBitsRow(in, in.Take(n), n, row);
      }
      std::uint16_t* dst = plane.data() + static_cast<std::size_t>(y) * h.width;
      for (std::int64_t x = 0; x < h.width; ++x) {
        if (h.depth == 1) {
          dst[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 65535;  // 1 is black ink
        } else if (h.depth == 8) {
          dst[x] = static_cast<std::uint16_t>(row[x] * 257);
        } else if (h.depth == 16) {
          dst[x] = static_cast<std::uint16_t>(row[2 * x] << 8 | row[2 * x + 1]);
        } else {
          const float v = FloatBE(&row[4 * x]);
          dst[x] = static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
        }
      }
    }
  }
  return planes;
}

// Inks 0..1 to a colour: (1 - ink) x (1 - black), without colour management.
TColor32 CmykToRgb(double c, double m, double y, double k) {
  const auto channel = [k](double ink) {
    return static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - ink) * (1.0 - k)));
  };
  return Color32(channel(c), channel(m), channel(y));
}

// A sample of a colour plane as 8 bits: 32-bit files hold linear light.
std::uint8_t Byte(const PsdHeader& h, std::uint16_t v) {
  if (h.depth == 32) return LinearToSrgb(v / 65535.0);
  return static_cast<std::uint8_t>((v + 128) / 257);
}

TColor32 ColourAt(const PsdHeader& h, const std::vector<Plane>& planes, std::size_t i) {
  const auto ink = [&](int c) { return 1.0 - planes[c][i] / 65535.0; };  // stored inverted
  switch (h.mode) {
    case kRgb:
      return Color32(Byte(h, planes[0][i]), Byte(h, planes[1][i]), Byte(h, planes[2][i]));
    case kCmyk:
      return CmykToRgb(ink(0), ink(1), ink(2), ink(3));
    case kMultichannel:
      if (h.ColourChannels() == 4) return CmykToRgb(ink(0), ink(1), ink(2), ink(3));
      if (h.ColourChannels() == 3) {
        return Color32(Byte(h, planes[0][i]), Byte(h, planes[1][i]), Byte(h, planes[2][i]));
      }
      break;
    case kLab: {
      // 8-bit a and b are offset by 128, 16-bit ones by 32768 in 1/256 units.
      const auto ab = [&](int c) {
        return h.depth == 8 ? (planes[c][i] >> 8) - 128.0 : (planes[c][i] - 32768.0) / 256.0;
      };
      return LabToSrgb(planes[0][i] * 100.0 / 65535.0, ab(1), ab(2));
    }
    case kIndexed: {
      const unsigned index = planes[0][i] >> 8;
      TColor32 c = h.palette[index];
      if (static_cast<int>(index) == h.transparentIndex) c &= 0x00FFFFFFu;
      return c;
    }
    default:
      break;
  }
  const std::uint8_t g = Byte(h, planes[0][i]);
  return Color32(g, g, g);
}

// A spot ink over the colour: a transparent ink multiplies, a solid one covers.
TColor32 PrintSpot(TColor32 c, const SpotInk& spot, double ink) {
  const auto channel = [&](std::uint8_t below, std::uint8_t colour) {
    const double multiplied = below * (1.0 - ink + ink * colour / 255.0);
    const double covered = multiplied + (colour - multiplied) * ink * spot.solidity;
    return static_cast<std::uint8_t>(std::lround(std::clamp(covered, 0.0, 255.0)));
  };
  return Color32(channel(RedOf(c), RedOf(spot.colour)), channel(GreenOf(c), GreenOf(spot.colour)),
                 channel(BlueOf(c), BlueOf(spot.colour)), AlphaOf(c));
}

// Spot inks over the picture, in channel order: planes[first + s] holds the ink of spots[s].
void PrintSpots(const std::vector<SpotInk>& spots, const std::vector<Plane>& planes,
                std::size_t first, TBitmap32& pic) {
  const std::size_t count = static_cast<std::size_t>(pic.Width()) * pic.Height();
  if (spots.empty() || first > planes.size() || planes.size() - first < spots.size()) return;
  for (std::size_t s = 0; s < spots.size(); ++s) {
    if (planes[first + s].size() != count) return;
  }
  TColor32* out = pic.Bits();
  for (std::size_t i = 0; i < count; ++i) {
    TColor32 c = out[i];
    for (std::size_t s = 0; s < spots.size(); ++s) {
      const std::uint16_t v = planes[first + s][i];
      if (v != 65535) c = PrintSpot(c, spots[s], 1.0 - v / 65535.0);
    }
    out[i] = c;
  }
}

// planes: the colour planes, then the alpha plane if alpha, then one plane per spot ink.
void Compose(const PsdHeader& h, const std::vector<Plane>& planes, bool alpha, TBitmap32& pic) {
  const std::size_t count = static_cast<std::size_t>(h.width) * h.height;
  const int alphaPlane = h.ColourChannels();
  TColor32* out = pic.Bits();
  for (std::size_t i = 0; i < count; ++i) {
    TColor32 c = ColourAt(h, planes, i);
    if (alpha) {
      c = (c & 0x00FFFFFFu) | (TColor32{static_cast<std::uint8_t>((planes[alphaPlane][i] + 128) / 257)} << 24);
    }
    out[i] = c;
  }
  PrintSpots(h.spots, planes, static_cast<std::size_t>(alphaPlane + (alpha ? 1 : 0)), pic);
}

// The ink of a CMYK picture as InkWords (the planes store 65535 for no ink).
TBitmap32 InkOf(const PsdHeader& h, const std::vector<Plane>& planes) {
  TBitmap32 ink;
  ink.SetSizeForOverwrite(static_cast<int>(h.width), static_cast<int>(h.height));
  const auto amount = [](std::uint16_t v) { return static_cast<std::uint8_t>(255 - (v + 128) / 257); };
  TColor32* out = ink.Bits();
  const std::size_t count = static_cast<std::size_t>(h.width) * h.height;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = InkWord(amount(planes[0][i]), amount(planes[1][i]), amount(planes[2][i]),
                     amount(planes[3][i]));
  }
  return ink;
}

}  // namespace

void ReadPsdMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target, TEmbeddedData* embedded) {
  TByteReader in(data, size, nameForErrors);
  PsdHeader h = ReadHeader(in);
  ReadColourModeData(in, h);
  ReadImageResources(in, h);
  ReadLayerSection(in, h);
  const bool alpha = h.mergedAlpha && h.mode != kIndexed && h.mode != kBitmap &&
                     h.mode != kMultichannel && h.channels > h.ColourChannels();
  // The colour channels, the merged transparency and the spot inks; other extra channels
  // (saved selections) are passed over. A spot channel cannot be the transparency.
  std::vector<bool> wanted(h.channels, false);
  std::fill(wanted.begin(), wanted.begin() + h.ColourChannels() + (alpha ? 1 : 0), true);
  std::erase_if(h.spots, [&](const SpotInk& s) { return alpha && s.channel == h.ColourChannels(); });
  for (const SpotInk& s : h.spots) wanted[s.channel] = true;
  auto planes = ReadPlanes(in, h, wanted);
  TBitmap32 pic;  // SetSize clears once; the filling constructor would clear twice
  pic.SetSize(static_cast<int>(h.width), static_cast<int>(h.height));
  Compose(h, planes, alpha, pic);
  // A CMYK profile describes the four plain inks only: the spot inks are printed again, as
  // here, over the colours the profile gives them.
  if (embedded != nullptr && embedded->wantInk && h.mode == kCmyk) {
    embedded->ink = InkOf(h, planes);
    if (!h.spots.empty()) {
      const auto firstSpot = planes.begin() + h.ColourChannels() + (alpha ? 1 : 0);
      std::vector<Plane> spotPlanes(std::make_move_iterator(firstSpot),
                                    std::make_move_iterator(planes.end()));
      embedded->printOverInk = [spots = h.spots, spotPlanes = std::move(spotPlanes)](TBitmap32& p) {
        PrintSpots(spots, spotPlanes, 0, p);
      };
    }
  }
  target = std::move(pic);
}

void ReadPsdFile(const std::string& fileName, TBitmap32& target, TEmbeddedData* embedded) {
  const TFileBytes bytes = ReadFileBytes(fileName);
  ReadPsdMemory(bytes.data(), bytes.size(), fileName, target, embedded);
}

}  // namespace sw
