#include "pipeline/formats/psp_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "pipeline/formats/psp_channel.h"

namespace sw {
namespace {

enum PspBlockId : std::uint16_t {
  kImageBlock = 0,
  kColorBlock = 2,
  kLayerStartBlock = 3,
  kLayerBlock = 4,
  kChannelBlock = 5,
  kCompositeImageBlock = 9,
  kCompositeBankBlock = 16,
  kCompositeAttributesBlock = 17,
  kJpegBlock = 18,
};

constexpr char kSignature[] = "Paint Shop Pro Image File\n\x1a";

struct PspBlock {
  std::uint16_t id = 0;
  std::size_t initialLength = 0;  // format version 3 only
  std::size_t start = 0;          // first byte after the header
  std::size_t end = 0;
};

struct PspImage {
  int major = 0;
  int width = 0;
  int height = 0;
  int compression = 0;
  int bitDepth = 0;
  bool greyscale = false;
  std::vector<TColor32> palette;
};

// The block starting at the reader's position; it must end inside its parent.
std::optional<PspBlock> NextBlock(TByteReader& in, const PspImage& img, std::size_t parentEnd) {
  if (in.Position() >= parentEnd || parentEnd - in.Position() < (img.major >= 4 ? 10u : 14u)) {
    return std::nullopt;
  }
  // Writers leave unknown trailing bytes in some blocks: the level ends there.
  if (std::memcmp(in.Data() + in.Position(), "~BK\0", 4) != 0) return std::nullopt;
  in.Skip(4);
  PspBlock b;
  b.id = in.U16LE();
  if (img.major < 4) b.initialLength = in.U32LE();
  const std::uint32_t length = in.U32LE();
  b.start = in.Position();
  if (length > parentEnd - b.start) in.Fail("file truncated");
  b.end = b.start + length;
  return b;
}

void ReadAttributes(TByteReader& in, const PspBlock& b, PspImage& img) {
  in.Seek(b.start);
  if (img.major >= 4) in.Skip(4);  // chunk size
  img.width = in.S32LE();
  img.height = in.S32LE();
  in.Skip(9);  // resolution and its unit
  img.compression = in.U16LE();
  img.bitDepth = in.U16LE();
  in.Skip(6);  // planes, colour count
  img.greyscale = in.U8() != 0;
  if (in.Position() > b.end) in.Fail("file truncated");
  CheckPictureSize(in.FileName(), img.width, img.height);
  if (img.bitDepth != 1 && img.bitDepth != 4 && img.bitDepth != 8 && img.bitDepth != 24) {
    in.Fail("unsupported PSP bit depth " + std::to_string(img.bitDepth));
  }
  if (img.compression > kPspLz77) in.Fail("unsupported PSP compression");
}

std::vector<TColor32> ReadPalette(TByteReader& in, const PspBlock& b, int major) {
  in.Seek(b.start);
  std::size_t entries = b.start;
  if (major >= 4) entries += in.U32LE();
  const std::uint32_t count = in.U32LE();
  if (major < 4) entries = in.Position();
  if (entries > b.end || count > 256 || count * 4 > b.end - entries) in.Fail("bad PSP palette");
  in.Seek(entries);
  std::vector<TColor32> palette(count);
  for (auto& c : palette) {
    const std::uint8_t* p = in.Take(4);
    c = Color32(p[2], p[1], p[0]);
  }
  return palette;
}

// Colour of one pixel from the channels of a bitmap; palette indices are clamped.
class PixelSource {
 public:
  PixelSource(const std::vector<TColor32>& palette, int bits) : palette_(palette), bits_(bits) {}

  void Add(PspChannel&& ch) {
    if (ch.bitmapType == 1 || ch.bitmapType == 9) {
      mask_ = std::move(ch);
    } else if (ch.bitmapType == 2) {
      userMask_ = std::move(ch);
    } else if (ch.bitmapType == 0 || ch.bitmapType == 8) {
      if (ch.channelType <= 3) colour_[ch.channelType] = std::move(ch);
    }
  }

  // The layer's user mask channel (a mask layer's mask), if one came.
  std::optional<PspChannel>& UserMask() { return userMask_; }

  bool Complete() const {
    if (bits_ == 24) return colour_[1] && colour_[2] && colour_[3];
    return colour_[0].has_value();
  }

  TColor32 At(int x, int y) const {
    const std::uint8_t a = mask_ ? mask_->Sample(x, y) : 255;
    if (bits_ == 24) {
      return Color32(colour_[1]->Sample(x, y), colour_[2]->Sample(x, y), colour_[3]->Sample(x, y),
                     a);
    }
    const unsigned v = colour_[0]->Sample(x, y);
    if (!palette_.empty()) {
      const TColor32 c = palette_[std::min<std::size_t>(v, palette_.size() - 1)];
      return (c & 0x00FFFFFFu) | (TColor32{a} << 24);
    }
    const unsigned maxValue = (1u << bits_) - 1;
    const auto g = static_cast<std::uint8_t>(v * 255 / maxValue);
    return Color32(g, g, g, a);
  }

 private:
  const std::vector<TColor32>& palette_;
  int bits_;
  std::optional<PspChannel> colour_[4];
  std::optional<PspChannel> mask_;
  std::optional<PspChannel> userMask_;
};

// Reads the channel sub-blocks in [from, end) into source. Between them, chunks that start
// with their own length are passed over: the bitmap chunk of a layer, and whatever later
// format versions put there (version 10 writes a layer extension sub-block first).
void ReadChannels(TByteReader& in, const PspImage& img, std::size_t from, std::size_t end,
                  int compression, int width, int height, int bits, PixelSource& source,
                  std::vector<TColor32>* palette, int maskWidth = 0, int maskHeight = 0) {
  in.Seek(from);
  while (in.Position() < end) {
    const auto b = NextBlock(in, img, end);
    if (!b) {
      if (img.major < 4 || end - in.Position() < 4) break;
      const std::size_t chunk = in.Position();
      const std::uint32_t size = in.U32LE();
      if (size < 4 || size > end - chunk) break;
      in.Seek(chunk + size);
      continue;
    }
    if (b->id == kChannelBlock) {
      source.Add(ReadPspChannel(in, b->start, b->end, b->initialLength, img.major, compression,
                                width, height, bits == 24 ? 8 : bits, maskWidth, maskHeight));
    } else if (b->id == kColorBlock && palette) {
      *palette = ReadPalette(in, *b, img.major);
    }
    in.Seek(b->end);
  }
}

struct CompositeEntry {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int compression = 0;
  int type = 0;
};

// The full-size composite of the composite image bank, if it is one we can decode.
bool ReadCompositeBank(TByteReader& in, const PspBlock& bank, const PspImage& img, TBitmap32& pic) {
  in.Seek(bank.start);
  const std::uint32_t chunkSize = in.U32LE();
  const std::uint32_t count = in.U32LE();
  if (chunkSize > bank.end - bank.start) in.Fail("damaged PSP composite");
  in.Seek(bank.start + chunkSize);
  std::vector<CompositeEntry> entries;
  std::size_t index = 0;
  while (auto b = NextBlock(in, img, bank.end)) {
    if (b->id == kCompositeAttributesBlock && entries.size() < count) {
      in.Skip(4);
      CompositeEntry e;
      e.width = in.S32LE();
      e.height = in.S32LE();
      e.bitDepth = in.U16LE();
      e.compression = in.U16LE();
      in.Skip(6);
      e.type = in.U16LE();
      if (in.Position() > b->end) in.Fail("file truncated");
      entries.push_back(e);
    } else if (b->id == kCompositeImageBlock || b->id == kJpegBlock) {
      const std::size_t i = index++;
      if (i >= entries.size()) break;
      const CompositeEntry& e = entries[i];
      const bool usable =
          b->id == kCompositeImageBlock && e.type == 0 && e.width == img.width &&
          e.height == img.height && e.compression <= kPspLz77 &&
          (e.bitDepth == 1 || e.bitDepth == 4 || e.bitDepth == 8 || e.bitDepth == 24);
      if (usable) {
        in.Seek(b->start);
        const std::uint32_t infoSize = in.U32LE();
        if (infoSize > b->end - b->start) in.Fail("damaged PSP composite");
        std::vector<TColor32> palette = img.palette;
        PixelSource source(palette, e.bitDepth);
        ReadChannels(in, img, b->start + infoSize, b->end, e.compression, e.width, e.height,
                     e.bitDepth, source, &palette);
        if (!source.Complete()) in.Fail("PSP composite picture incomplete");
        pic.SetSize(img.width, img.height);
        for (int y = 0; y < pic.Height(); ++y) {
          TColor32* row = pic.ScanLine(y);
          for (int x = 0; x < pic.Width(); ++x) row[x] = source.At(x, y);
        }
        return true;
      }
    }
    in.Seek(b->end);
  }
  return false;
}

// PSPLayerType; format version 3 knows raster layers only.
enum PspLayerType {
  kRasterLayer = 1,
  kFloatingSelectionLayer = 2,
  kGroupLayer = 5,
  kMaskLayer = 6,
};

// A rectangle of the canvas: left, top, right, bottom.
struct PspRect {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  std::int64_t Width() const { return right - left; }
  std::int64_t Height() const { return bottom - top; }
};

struct LayerInfo {
  int type = 0;
  // The saved part of the layer, relative to the layer's own rectangle at (x, y).
  std::int64_t x = 0, y = 0;
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  int opacity = 255;
  int blend = 0;  // PSPBlendModes
  bool visible = true;
  // The user mask: the mask rectangle on the canvas, and the part of it saved in the file
  // (relative to it); a mask layer's mask, or a raster layer's own (a channel of bitmap type
  // 2). Where the mask is 0 the layer is hidden, where it is 255 it shows.
  PspRect mask;
  PspRect savedMask;
  bool maskDisabled = false;
  bool maskInverted = false;  // "invert mask on blend"
  std::size_t channelsStart = 0;
};

// The fields every format version shares, from the picture rectangle to the blend mode.
void ReadLayerPlacement(TByteReader& in, LayerInfo& layer) {
  layer.x = in.S32LE();
  layer.y = in.S32LE();
  in.Skip(8);
  layer.left = in.S32LE();
  layer.top = in.S32LE();
  layer.right = in.S32LE();
  layer.bottom = in.S32LE();
  layer.opacity = in.U8();
  layer.blend = in.U8();
}

// The user mask fields that follow the transparency-protected flag and the link group in
// every format version: mask rectangle, saved mask rectangle, linked, disabled, inverted.
// Nothing when the info ends before them.
void ReadLayerMask(TByteReader& in, std::size_t infoEnd, LayerInfo& layer) {
  constexpr std::size_t kMaskFields = 2 + 32 + 3;
  if (in.Position() > infoEnd || infoEnd - in.Position() < kMaskFields) return;
  in.Skip(2);
  for (PspRect* r : {&layer.mask, &layer.savedMask}) {
    r->left = in.S32LE();
    r->top = in.S32LE();
    r->right = in.S32LE();
    r->bottom = in.S32LE();
  }
  in.Skip(1);  // linked: the mask moves with the layer; its rectangle says where it is now
  layer.maskDisabled = in.U8() != 0;
  layer.maskInverted = in.U8() != 0;
}

// Layer info of format version 3: fixed-size fields with a 256-byte name.
LayerInfo ReadLayerInfoV3(TByteReader& in, const PspBlock& b) {
  in.Seek(b.start + 256);
  LayerInfo layer;
  // Version 3 knows normal (0) and floating selection (1) layers; both are raster.
  layer.type = in.U8() <= 1 ? kRasterLayer : 0;
  ReadLayerPlacement(in, layer);
  layer.visible = in.U8() != 0;
  // Bitmap and channel counts end the info; the channel sub-blocks follow.
  layer.channelsStart = b.start + std::max<std::size_t>(b.initialLength, 375);
  ReadLayerMask(in, std::min(layer.channelsStart, b.end), layer);
  return layer;
}

LayerInfo ReadLayerInfo(TByteReader& in, const PspBlock& b) {
  in.Seek(b.start);
  const std::uint32_t infoSize = in.U32LE();
  in.Skip(in.U16LE());  // name
  LayerInfo layer;
  layer.type = in.U8();
  ReadLayerPlacement(in, layer);
  layer.visible = (in.U8() & 1) != 0;  // keVisibleFlag; keMaskPresenceFlag is the channel's
  if (infoSize > b.end - b.start) in.Fail("damaged PSP layer");
  // The bitmap chunk and any extension sub-block follow; ReadChannels passes over them.
  layer.channelsStart = b.start + infoSize;
  ReadLayerMask(in, layer.channelsStart, layer);
  return layer;
}

// The number of layers a group layer holds (its members follow it, a sub-group counting
// once), from its group extension sub-block; 0 when it has none.
std::uint32_t GroupLayerCount(TByteReader& in, const PspImage& img, const LayerInfo& layer,
                              const PspBlock& b) {
  constexpr std::uint16_t kGroupExtensionBlock = 25;
  in.Seek(layer.channelsStart);
  while (const auto sub = NextBlock(in, img, b.end)) {
    if (sub->id == kGroupExtensionBlock && sub->end - sub->start >= 8) {
      in.Seek(sub->start + 4);
      return in.U32LE();
    }
    in.Seek(sub->end);
  }
  return 0;
}

enum PspBlendMode {
  kBlendNormal = 0,
  kBlendDarken,
  kBlendLighten,
  kBlendLegacyHue,
  kBlendLegacySaturation,
  kBlendLegacyColor,
  kBlendLegacyLuminosity,
  kBlendMultiply,
  kBlendScreen,
  kBlendDissolve,
  kBlendOverlay,
  kBlendHardLight,
  kBlendSoftLight,
  kBlendDifference,
  kBlendDodge,
  kBlendBurn,
  kBlendExclusion,
  kBlendHue,
  kBlendSaturation,
  kBlendColor,
  kBlendLightness,
};

// Separable modes, on one channel of 0..1: b the colour below, s the layer's.
double BlendChannel(int mode, double b, double s) {
  const auto screen = [](double x, double y) { return x + y - x * y; };
  const auto hardLight = [&](double below, double layer) {
    return layer <= 0.5 ? below * 2.0 * layer : screen(below, 2.0 * layer - 1.0);
  };
  switch (mode) {
    case kBlendDarken: return std::min(b, s);
    case kBlendLighten: return std::max(b, s);
    case kBlendMultiply: return b * s;
    case kBlendScreen: return screen(b, s);
    case kBlendOverlay: return hardLight(s, b);
    case kBlendHardLight: return hardLight(b, s);
    case kBlendSoftLight: {
      if (s <= 0.5) return b - (1.0 - 2.0 * s) * b * (1.0 - b);
      const double d = b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : std::sqrt(b);
      return b + (2.0 * s - 1.0) * (d - b);
    }
    case kBlendDifference: return std::abs(b - s);
    case kBlendDodge: return b <= 0.0 ? 0.0 : s >= 1.0 ? 1.0 : std::min(1.0, b / (1.0 - s));
    case kBlendBurn: return b >= 1.0 ? 1.0 : s <= 0.0 ? 0.0 : 1.0 - std::min(1.0, (1.0 - b) / s);
    case kBlendExclusion: return b + s - 2.0 * b * s;
    default: return s;
  }
}

// The non-separable modes (hue, saturation, colour, luminosity), after the W3C formulas.
struct Rgb {
  double r, g, b;
};
double Lum(const Rgb& c) {
  return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}
Rgb ClipColour(Rgb c) {
  const double l = Lum(c);
  const double n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  for (double* v : {&c.r, &c.g, &c.b}) {
    if (n < 0.0) *v = l + (*v - l) * l / (l - n);
    if (x > 1.0) *v = l + (*v - l) * (1.0 - l) / (x - l);
  }
  return c;
}
Rgb SetLum(Rgb c, double l) {
  const double d = l - Lum(c);
  return ClipColour({c.r + d, c.g + d, c.b + d});
}
double Sat(const Rgb& c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}
Rgb SetSat(Rgb c, double s) {
  double* v[3] = {&c.r, &c.g, &c.b};
  std::sort(v, v + 3, [](const double* x, const double* y) { return *x < *y; });
  if (*v[2] > *v[0]) {
    *v[1] = (*v[1] - *v[0]) * s / (*v[2] - *v[0]);
    *v[2] = s;
  } else {
    *v[1] = *v[2] = 0.0;
  }
  *v[0] = 0.0;
  return c;
}

Rgb BlendColour(int mode, const Rgb& b, const Rgb& s) {
  switch (mode) {
    case kBlendLegacyHue:
    case kBlendHue: return SetLum(SetSat(s, Sat(b)), Lum(b));
    case kBlendLegacySaturation:
    case kBlendSaturation: return SetLum(SetSat(b, Sat(s)), Lum(b));
    case kBlendLegacyColor:
    case kBlendColor: return SetLum(s, Lum(b));
    case kBlendLegacyLuminosity:
    case kBlendLightness: return SetLum(b, Lum(s));
    default:
      return {BlendChannel(mode, b.r, s.r), BlendChannel(mode, b.g, s.g),
              BlendChannel(mode, b.b, s.b)};
  }
}

// A layer pixel merged onto the pixel below by the layer's blend mode: where the pixel below
// is transparent the layer shows as it is, elsewhere its colour is the blend's; then "over".
TColor32 BlendLayerPixel(TColor32 layer, TColor32 below, int mode) {
  if (mode == kBlendNormal || mode == kBlendDissolve || mode > kBlendLightness) {
    return BlendOver(layer, below);
  }
  const unsigned sa = AlphaOf(layer);
  if (sa == 0) return below;
  const double da = AlphaOf(below) / 255.0;
  const Rgb s{RedOf(layer) / 255.0, GreenOf(layer) / 255.0, BlueOf(layer) / 255.0};
  const Rgb b{RedOf(below) / 255.0, GreenOf(below) / 255.0, BlueOf(below) / 255.0};
  const Rgb mixed = BlendColour(mode, b, s);
  const auto channel = [&](double sc, double mc) {
    const double v = (1.0 - da) * sc + da * mc;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  };
  const TColor32 blended = Color32(channel(s.r, mixed.r), channel(s.g, mixed.g),
                                   channel(s.b, mixed.b), static_cast<std::uint8_t>(sa));
  return BlendOver(blended, below);
}

// A user mask placed on the canvas: the value of the mask at a canvas pixel, 255 where the
// layer shows, 0 where it is hidden. Outside the part saved in the file the mask hides: Paint
// Shop Pro saves what shows.
class PlacedMask {
 public:
  PlacedMask(PspChannel channel, const LayerInfo& layer)
      : channel_(std::move(channel)),
        left_(layer.mask.left + layer.savedMask.left),
        top_(layer.mask.top + layer.savedMask.top),
        width_(layer.savedMask.Width()),
        height_(layer.savedMask.Height()),
        inverted_(layer.maskInverted) {}

  std::uint8_t At(std::int64_t x, std::int64_t y) const {
    x -= left_;
    y -= top_;
    const bool inside = x >= 0 && y >= 0 && x < width_ && y < height_;
    const std::uint8_t v = inside ? channel_.Sample(static_cast<int>(x), static_cast<int>(y))
                                  : kOutside;
    return inverted_ ? static_cast<std::uint8_t>(255 - v) : v;
  }

 private:
  static constexpr std::uint8_t kOutside = 0;
  PspChannel channel_;
  std::int64_t left_, top_, width_, height_;
  bool inverted_;
};

TColor32 WithAlpha(TColor32 c, unsigned alpha) {
  return (c & 0x00FFFFFFu) | (TColor32{alpha} << 24);
}

// Alpha scaled by a 0..255 factor, rounded.
unsigned Scaled(unsigned alpha, unsigned factor) {
  return (alpha * factor + 127) / 255;
}

// The layers of a layer bank merged onto the canvas, bottom one first, with their masks: a
// raster layer's own user mask hides parts of that layer, a mask layer hides parts of all
// that lies below it in its group (in none: of the whole picture below it). A group that
// holds a mask layer is merged on a canvas of its own first.
class LayerMerger {
 public:
  LayerMerger(TByteReader& in, const PspImage& img) : in_(in), img_(img) {}

  void Add(const PspBlock& b) {
    Entry e{img_.major >= 4 ? ReadLayerInfo(in_, b) : ReadLayerInfoV3(in_, b), b, 0};
    if (e.layer.type == kGroupLayer) e.members = GroupLayerCount(in_, img_, e.layer, b);
    layers_.push_back(e);
  }

  // The merged picture; empty when no layer held pixels.
  void Merge(TBitmap32& picture) {
    Compose(0, layers_.size(), picture, 0, true);
    // Hidden layers only: a transparent picture of the file's size.
    if (picture.Empty() && sawPixels_) picture.SetSize(img_.width, img_.height);
  }

 private:
  struct Entry {
    LayerInfo layer;
    PspBlock block;
    std::uint32_t members;  // of a group layer
  };
  // Groups in groups beyond this are merged as if their members were not grouped.
  static constexpr int kMaxGroupDepth = 16;
  // Each group merged on a canvas of its own holds a picture's worth of memory while its
  // members are merged: at most this many at once; a group inside them that holds a mask
  // layer is merged onto their canvas, its mask then hiding what lies below it there.
  static constexpr int kMaxOwnCanvases = 2;

  // Composes count layers from layers_[i] on (a group's members take their group's place in
  // the count) onto canvas; returns the index after them.
  std::size_t Compose(std::size_t i, std::size_t count, TBitmap32& canvas, int depth,
                      bool shown, int ownCanvases = 0) {
    for (std::size_t k = 0; k < count && i < layers_.size(); ++k) {
      const Entry& e = layers_[i++];
      const bool visible = shown && e.layer.visible;
      if (e.layer.type == kGroupLayer && depth < kMaxGroupDepth) {
        if (visible && HoldsMaskLayer(i, e.members) && e.layer.opacity > 0 &&
            ownCanvases < kMaxOwnCanvases) {
          TBitmap32 group;
          i = Compose(i, e.members, group, depth + 1, true, ownCanvases + 1);
          if (!group.Empty()) {
            Draw(0, 0, group.Width(), group.Height(), e.layer, canvas,
                 [&group](int x, int y) { return group.Pixel(x, y); });
          }
        } else {
          i = Compose(i, e.members, canvas, depth + 1, visible, ownCanvases);
        }
      } else if (e.layer.type == kMaskLayer) {
        if (visible && !e.layer.maskDisabled && !canvas.Empty()) ApplyMaskLayer(e, canvas);
      } else if (e.layer.type == kRasterLayer || e.layer.type == kFloatingSelectionLayer) {
        MergeLayer(e, canvas, visible);
      }
    }
    return i;
  }

  // Whether the count layers from layers_[i] on, a group's members, hold a mask layer of
  // their own (not one in a sub-group).
  bool HoldsMaskLayer(std::size_t i, std::size_t count) const {
    for (std::size_t k = 0; k < count && i < layers_.size(); ++k) {
      const Entry& e = layers_[i];
      if (e.layer.type == kMaskLayer) return true;
      i = e.layer.type == kGroupLayer ? Skip(i + 1, e.members, 1) : i + 1;
    }
    return false;
  }

  // The index after count layers from layers_[i] on, sub-groups' members included.
  std::size_t Skip(std::size_t i, std::size_t count, int depth) const {
    for (std::size_t k = 0; k < count && i < layers_.size(); ++k) {
      const Entry& e = layers_[i++];
      if (e.layer.type == kGroupLayer && depth < kMaxGroupDepth) {
        i = Skip(i, e.members, depth + 1);
      }
    }
    return i;
  }

  void EnsureCanvas(TBitmap32& canvas) const {
    if (canvas.Empty()) canvas.SetSize(img_.width, img_.height);
  }

  // The user mask channel of the layer, read with its other channels into source.
  std::optional<PlacedMask> MaskOf(const Entry& e, PixelSource& source) const {
    std::optional<PspChannel>& channel = source.UserMask();
    if (!channel || e.layer.maskDisabled) return std::nullopt;
    return PlacedMask(std::move(*channel), e.layer);
  }

  // Reads the layer's channels into source; the user mask, if any, has the size of the saved
  // mask rectangle.
  void ReadLayerChannels(const Entry& e, int width, int height, PixelSource& source) {
    const PspRect& saved = e.layer.savedMask;
    int maskWidth = 0, maskHeight = 0;
    if (saved.Width() > 0 && saved.Height() > 0) {
      CheckPictureSize(in_.FileName(), saved.Width(), saved.Height());
      maskWidth = static_cast<int>(saved.Width());
      maskHeight = static_cast<int>(saved.Height());
    }
    ReadChannels(in_, img_, e.layer.channelsStart, e.block.end, img_.compression, width, height,
                 img_.bitDepth, source, nullptr, maskWidth, maskHeight);
  }

  void ApplyMaskLayer(const Entry& e, TBitmap32& canvas) {
    if (e.layer.channelsStart >= e.block.end) return;
    PixelSource source(img_.palette, img_.bitDepth);
    ReadLayerChannels(e, 0, 0, source);
    const std::optional<PlacedMask> mask = MaskOf(e, source);
    if (!mask) return;  // a mask layer without its mask hides nothing
    for (int y = 0; y < canvas.Height(); ++y) {
      TColor32* row = canvas.ScanLine(y);
      for (int x = 0; x < canvas.Width(); ++x) {
        row[x] = WithAlpha(row[x], Scaled(AlphaOf(row[x]), mask->At(x, y)));
      }
    }
  }

  void MergeLayer(const Entry& e, TBitmap32& canvas, bool visible) {
    const LayerInfo& layer = e.layer;
    const std::int64_t w = layer.right - layer.left;
    const std::int64_t h = layer.bottom - layer.top;
    if (w == 0 || h == 0 || layer.channelsStart >= e.block.end) return;
    CheckPictureSize(in_.FileName(), w, h);
    PixelSource source(img_.palette, img_.bitDepth);
    ReadLayerChannels(e, static_cast<int>(w), static_cast<int>(h), source);
    if (!source.Complete()) return;  // a layer without colour channels adds nothing
    // The canvas is made only once real pixel data turned up, so that a tiny file with a
    // huge header costs no memory.
    sawPixels_ = true;
    if (!visible || layer.opacity == 0) return;
    const std::optional<PlacedMask> mask = MaskOf(e, source);
    const std::int64_t left = layer.x + layer.left, top = layer.y + layer.top;
    Draw(left, top, w, h, layer, canvas, [&](int x, int y) {
      const TColor32 c = source.At(x, y);
      return mask ? WithAlpha(c, Scaled(AlphaOf(c), mask->At(left + x, top + y))) : c;
    });
  }

  // Draws the w x h pixels that pixel(x, y) gives with their top-left corner at (left, top)
  // of the canvas, by the layer's opacity and blend mode; only the part that lies on the
  // canvas counts.
  template <class PixelAt>
  void Draw(std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h,
            const LayerInfo& layer, TBitmap32& canvas, const PixelAt& pixel) const {
    EnsureCanvas(canvas);
    const int x0 = static_cast<int>(std::clamp<std::int64_t>(-left, 0, w));
    const int y0 = static_cast<int>(std::clamp<std::int64_t>(-top, 0, h));
    const int x1 = static_cast<int>(std::clamp<std::int64_t>(canvas.Width() - left, 0, w));
    const int y1 = static_cast<int>(std::clamp<std::int64_t>(canvas.Height() - top, 0, h));
    const auto opacity = static_cast<unsigned>(layer.opacity);
    for (int y = y0; y < y1; ++y) {
      TColor32* row = canvas.ScanLine(static_cast<int>(y + top)) + left;
      for (int x = x0; x < x1; ++x) {
        const TColor32 c = pixel(x, y);
        row[x] = BlendLayerPixel(WithAlpha(c, AlphaOf(c) * opacity / 255), row[x], layer.blend);
      }
    }
  }

  TByteReader& in_;
  const PspImage& img_;
  std::vector<Entry> layers_;
  bool sawPixels_ = false;
};

PspImage ReadFileHeader(TByteReader& in) {
  if (in.Size() < 36 || std::memcmp(in.Data(), kSignature, sizeof kSignature) != 0) {
    in.Fail("not a PSP file");
  }
  in.Seek(32);
  PspImage img;
  img.major = in.U16LE();
  in.Skip(2);
  if (img.major < 3 || img.major > 64)
    in.Fail("unsupported PSP version " + std::to_string(img.major));
  return img;
}

}  // namespace

void ReadPspMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target) {
  TByteReader in(data, size, nameForErrors);
  PspImage img = ReadFileHeader(in);
  const auto first = NextBlock(in, img, size);
  if (!first || first->id != kImageBlock) in.Fail("damaged PSP file (no image attributes)");
  ReadAttributes(in, *first, img);
  in.Seek(first->end);

  TBitmap32 pic;
  bool done = false;
  while (!done) {
    const auto b = NextBlock(in, img, size);
    if (!b) break;
    if (b->id == kColorBlock) {
      img.palette = ReadPalette(in, *b, img.major);
    } else if (b->id == kCompositeBankBlock) {
      done = ReadCompositeBank(in, *b, img, pic);
    } else if (b->id == kLayerStartBlock) {
      LayerMerger merger(in, img);
      in.Seek(b->start);
      while (auto layer = NextBlock(in, img, b->end)) {
        if (layer->id == kLayerBlock) merger.Add(*layer);
        in.Seek(layer->end);
      }
      merger.Merge(pic);
      done = true;
    }
    in.Seek(b->end);
  }
  if (pic.Empty()) in.Fail("damaged PSP file (no picture data)");
  target = std::move(pic);
}

void ReadPspFile(const std::string& fileName, TBitmap32& target) {
  const TFileBytes bytes = ReadFileBytes(fileName);
  ReadPspMemory(bytes.data(), bytes.size(), fileName, target);
}

}  // namespace sw
