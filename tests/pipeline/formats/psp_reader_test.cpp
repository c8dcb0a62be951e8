#include "pipeline/formats/psp_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <set>

#include "base/error.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/png_reader.h"
#include "../reader_test_support.h"

namespace sw {
namespace {

using test::Append;
using test::Bytes;
using test::Picture;
using test::PutLE;
using test::SamePixels;

const std::string kDir = std::string(SHRINKWELL_TEST_DATA) + "/psp/";

Bytes Block(int id, const Bytes& body) {
  Bytes b = {'~', 'B', 'K', 0};
  PutLE(b, id, 2);
  PutLE(b, body.size(), 4);
  Append(b, body);
  return b;
}

Bytes Compress(const Bytes& raw, int compression) {
  if (compression == 0) return raw;
  if (compression == 2) {
    uLongf size = compressBound(raw.size());
    Bytes out(size);
    compress(out.data(), &size, raw.data(), raw.size());
    out.resize(size);
    return out;
  }
  Bytes out;  // RLE: literal packets of at most 128 bytes
  for (std::size_t i = 0; i < raw.size(); i += 128) {
    const std::size_t n = std::min<std::size_t>(128, raw.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), raw.begin() + i, raw.begin() + i + n);
  }
  return out;
}

// One 8-bit channel with rows padded to 4 bytes.
Bytes Channel(int bitmapType, int channelType, int width, const std::vector<Bytes>& rows,
              int compression) {
  Bytes raw;
  for (Bytes row : rows) {
    row.resize((width + 3) & ~3, 0);
    Append(raw, row);
  }
  const Bytes data = Compress(raw, compression);
  Bytes body;
  PutLE(body, 16, 4);
  PutLE(body, data.size(), 4);
  PutLE(body, raw.size(), 4);
  PutLE(body, bitmapType, 2);
  PutLE(body, channelType, 2);
  Append(body, data);
  return Block(5, body);
}

// major 6 is Paint Shop Pro 8's format, 10 that of Paint Shop Pro X2.
Bytes Header(int width, int height, int compression, int bitDepth = 24, int major = 6) {
  Bytes f(32, 0);
  std::memcpy(f.data(), "Paint Shop Pro Image File\n\x1a", 27);
  PutLE(f, major, 2);
  PutLE(f, 0, 2);
  Bytes attributes;
  PutLE(attributes, 46, 4);
  PutLE(attributes, width, 4);
  PutLE(attributes, height, 4);
  PutLE(attributes, 0, 8);
  attributes.push_back(1);
  PutLE(attributes, compression, 2);
  PutLE(attributes, bitDepth, 2);
  PutLE(attributes, 1, 2);
  PutLE(attributes, 1u << bitDepth, 4);
  attributes.push_back(0);
  PutLE(attributes, 0, 4);
  PutLE(attributes, 0, 4);
  PutLE(attributes, 1, 2);
  PutLE(attributes, 0, 4);
  Append(f, Block(0, attributes));
  return f;
}

struct Layer {
  int x, y, width, height;
  int opacity = 255;
  bool visible = true;
  TColor32 colour;          // the whole layer is one colour
  std::vector<Bytes> mask;  // transparency rows, empty for none
  int blend = 0;            // blend mode
  bool extension = false;   // a layer extension sub-block before the bitmap chunk, as
                            // format version 10 writes it
  // A user mask (a channel of bitmap type 2) covering userMaskWidth columns and
  // userMask.size() rows from (userMaskX, userMaskY) of the canvas; empty for none.
  std::vector<Bytes> userMask;
  int userMaskX = 0, userMaskY = 0, userMaskWidth = 0;
  bool maskDisabled = false, maskInverted = false;
};

Bytes LayerBlock(const Layer& l, int compression) {
  Bytes info;
  PutLE(info, 2, 2);
  info.push_back('L');
  info.push_back('1');
  info.push_back(1);  // raster layer
  for (int v : {l.x, l.y, l.x + l.width, l.y + l.height, 0, 0, l.width, l.height})
    PutLE(info, v, 4);
  info.push_back(static_cast<std::uint8_t>(l.opacity));
  info.push_back(static_cast<std::uint8_t>(l.blend));
  const int maskHeight = static_cast<int>(l.userMask.size());
  info.push_back((l.visible ? 1 : 0) | (l.userMask.empty() ? 0 : 2));  // mask presence flag
  if (!l.userMask.empty()) {
    info.push_back(0);  // transparency protected
    info.push_back(0);  // link group
    // The mask rectangle on the canvas, the saved part of it, linked, disabled, inverted.
    for (int v : {l.userMaskX, l.userMaskY, l.userMaskX + l.userMaskWidth, l.userMaskY + maskHeight,
                  0, 0, l.userMaskWidth, maskHeight}) {
      PutLE(info, v, 4);
    }
    info.push_back(1);
    info.push_back(l.maskDisabled ? 1 : 0);
    info.push_back(l.maskInverted ? 1 : 0);
  }
  Bytes body;
  body.reserve(info.size() + 16);  // also keeps GCC 12 from a false overflow warning
  PutLE(body, info.size() + 4, 4);
  Append(body, info);
  if (l.extension) Append(body, Block(33, Bytes{8, 0, 0, 0, 1, 2, 3, 4}));
  PutLE(body, 8, 4);
  const int masks = (l.mask.empty() ? 0 : 1) + (l.userMask.empty() ? 0 : 1);
  PutLE(body, 1 + masks, 2);
  PutLE(body, 3 + masks, 2);
  const std::uint8_t rgb[3] = {RedOf(l.colour), GreenOf(l.colour), BlueOf(l.colour)};
  for (int c = 0; c < 3; ++c) {
    Append(body, Channel(0, c + 1, l.width, std::vector<Bytes>(l.height, Bytes(l.width, rgb[c])),
                         compression));
  }
  if (!l.mask.empty()) Append(body, Channel(1, 0, l.width, l.mask, compression));
  if (!l.userMask.empty()) {
    Append(body, Channel(2, 0, l.userMaskWidth, l.userMask, compression));
  }
  return Block(4, body);
}

TBitmap32 Load(const Bytes& bytes) {
  TBitmap32 pic;
  ReadPspMemory(bytes.data(), bytes.size(), "test.pspimage", pic);
  return pic;
}

TEST(PspReader, MergesVisibleRasterLayersWithMasksAndOpacity) {
  for (int compression : {0, 1, 2}) {
    SCOPED_TRACE(compression);
    Bytes file = Header(4, 3, compression);
    Layer background{0, 0, 4, 3};
    background.colour = Color32(0, 0, 255);
    Layer masked{1, 1, 2, 2};
    masked.colour = Color32(255, 0, 0);
    masked.mask = {{255, 0}, {255, 255}};
    Layer half{3, 0, 1, 1};
    half.colour = Color32(0, 255, 0);
    half.opacity = 128;
    Layer hidden{0, 0, 1, 1};
    hidden.colour = Color32(255, 255, 255);
    hidden.visible = false;
    Layer outside{-2, 2, 3, 3};  // partly off the canvas
    outside.colour = Color32(9, 9, 9);
    Bytes layers;
    for (const Layer& l : {background, masked, half, hidden, outside}) {
      Append(layers, LayerBlock(l, compression));
    }
    Append(file, Block(3, layers));
    const TColor32 b = Color32(0, 0, 255), r = Color32(255, 0, 0), d = Color32(9, 9, 9);
    EXPECT_TRUE(SamePixels(
        Load(file), Picture({{b, b, b, Color32(0, 128, 127)}, {b, r, b, b}, {d, r, r, b}}), 1));
  }
}

TEST(PspReader, PalettedLayerClampsIndicesBeyondThePalette) {
  Bytes file = Header(3, 1, 1, 8);
  Bytes palette;
  PutLE(palette, 8, 4);
  PutLE(palette, 2, 4);
  for (std::uint8_t v : {30, 20, 10, 0, 60, 50, 40, 0}) palette.push_back(v);  // B, G, R, 0
  test::Append(file, Block(2, palette));
  Bytes layer;
  PutLE(layer, 2, 2);
  layer.push_back('P');
  layer.push_back('1');
  layer.push_back(1);
  for (int v : {0, 0, 3, 1, 0, 0, 3, 1}) PutLE(layer, v, 4);
  for (std::uint8_t v : {255, 0, 1}) layer.push_back(v);
  Bytes body;
  body.reserve(64);
  PutLE(body, layer.size() + 4, 4);
  test::Append(body, layer);
  PutLE(body, 8, 4);
  PutLE(body, 1, 2);
  PutLE(body, 1, 2);
  test::Append(body, Channel(0, 0, 3, {{0, 1, 200}}, 1));
  test::Append(file, Block(3, Block(4, body)));
  EXPECT_TRUE(SamePixels(
      Load(file), Picture({{Color32(10, 20, 30), Color32(40, 50, 60), Color32(40, 50, 60)}})));
}

TEST(PspReader, SamplesMatchTheirCompositePictures) {
  for (const char* name : {"00_multi_colors", "01_quadrants", "06_game_hex"}) {
    SCOPED_TRACE(name);
    TBitmap32 pic, expected;
    ReadPspFile(kDir + name + ".pspimage", pic);
    ReadPngFile(kDir + "expected/" + name + "_good.png", expected);
    EXPECT_TRUE(SamePixels(pic, expected, 1));
  }
  // The same picture stored with RLE channels and in a Paint Shop Pro 8 file.
  TBitmap32 plain, rle, v6;
  ReadPspFile(kDir + "00_multi_colors.pspimage", plain);
  ReadPspFile(kDir + "10_rle_comp.pspimage", rle);
  ReadPspFile(kDir + "11_version_six.pspimage", v6);
  EXPECT_TRUE(SamePixels(rle, plain));
  EXPECT_TRUE(SamePixels(v6, plain));
}

TEST(PspReader, OlderVersionsLoadWithTheRightSizeAndPlausibleColours) {
  TBitmap32 none3, rle4, four, grey, bw, rgb3;
  ReadPspFile(kDir + "8bit_none_v3.psp", none3);
  ReadPspFile(kDir + "8bit_rle_v4.psp", rle4);
  ReadPspFile(kDir + "4bit_rle_v4.psp", four);
  ReadPspFile(kDir + "grey_none_v4.psp", grey);
  ReadPspFile(kDir + "1bit_lz77_v4.psp", bw);
  ReadPspFile(kDir + "24bit_none_v3.psp", rgb3);
  for (const TBitmap32* pic : {&none3, &rle4, &four, &grey, &bw, &rgb3}) {
    EXPECT_EQ(pic->Width(), 286);
    EXPECT_EQ(pic->Height(), 191);
  }
  // One photo at several depths: the paletted versions stay close to the true colours.
  EXPECT_TRUE(SamePixels(rle4, none3));
  EXPECT_TRUE(SamePixels(none3, rgb3, 80));
  EXPECT_TRUE(SamePixels(four, rgb3, 120));
  std::set<TColor32> bwColours, greyColours;
  for (int y = 0; y < 191; ++y) {
    for (int x = 0; x < 286; ++x) {
      bwColours.insert(bw.Pixel(x, y));
      const TColor32 g = grey.Pixel(x, y);
      EXPECT_TRUE(RedOf(g) == GreenOf(g) && GreenOf(g) == BlueOf(g)) << x << "," << y;
      greyColours.insert(g);
    }
  }
  EXPECT_EQ(bwColours, (std::set<TColor32>{Color32(0, 0, 0), Color32(255, 255, 255)}));
  EXPECT_GT(greyColours.size(), 100u);
}

TEST(PspReader, Version10FileLooksLikeItsFlattenedReference) {
  // Written by Paint Shop Pro at format version 10; the reference is the composite picture
  // the program saved in the same file (a JPEG thumbnail at full size).
  TBitmap32 pic, expected;
  ASSERT_NO_THROW(ReadPspFile(kDir + "v10_exiftool.psp", pic));
  ReadPngFile(kDir + "expected/v10_exiftool_composite.png", expected);
  EXPECT_TRUE(SamePixels(pic, expected, 3));
}

TEST(PspReader, Version10LayersWithExtensionSubBlocksMerge) {
  for (int compression : {0, 1, 2}) {
    SCOPED_TRACE(compression);
    Bytes file = Header(3, 2, compression, 24, 10);
    Bytes layers;
    Layer bottom{0, 0, 3, 2};
    bottom.colour = Color32(10, 20, 30);
    bottom.extension = true;
    Layer top{1, 0, 2, 2};
    top.colour = Color32(200, 150, 100);
    top.extension = true;
    top.mask = {Bytes{255, 0}, Bytes{128, 255}};
    Append(layers, LayerBlock(bottom, compression));
    Append(layers, LayerBlock(top, compression));
    Append(file, Block(3, layers));
    const TColor32 b = Color32(10, 20, 30), t = Color32(200, 150, 100);
    EXPECT_TRUE(SamePixels(Load(file), Picture({{b, t, b}, {b, BlendOver(0x80C89664u, b), t}}),
                           1));
  }
}

// A layer's user mask hides the layer where it is 0 and shows it where it is 255, placed by
// its own rectangle on the canvas; outside the saved mask the layer is hidden. Disabled, the
// mask does nothing; "invert on blend" turns it around.
TEST(PspReader, LayerUserMasksHideWhatTheyMaskOut) {
  const TColor32 b = Color32(0, 0, 255), r = Color32(255, 0, 0);
  const TColor32 half = BlendOver(0x80FF0000u, b);
  struct Case {
    const char* name;
    bool disabled, inverted;
    std::vector<TColor32> row;
  };
  // The red layer covers all 4 pixels; its mask covers pixels 1 and 2 only: 0, 128.
  const Case cases[] = {
      {"mask", false, false, {b, b, half, b}},
      {"inverted", false, true, {r, r, BlendOver(0x7FFF0000u, b), r}},
      {"disabled", true, false, {r, r, r, r}},
  };
  for (int major : {6, 10}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", format version " + std::to_string(major));
      Bytes file = Header(4, 1, 1, 24, major);
      Layer background{0, 0, 4, 1};
      background.colour = b;
      Layer masked{0, 0, 4, 1};
      masked.colour = r;
      masked.userMask = {Bytes{0, 128}};
      masked.userMaskX = 1;
      masked.userMaskWidth = 2;
      masked.maskDisabled = c.disabled;
      masked.maskInverted = c.inverted;
      Bytes layers = LayerBlock(background, 1);
      Append(layers, LayerBlock(masked, 1));
      Append(file, Block(3, layers));
      EXPECT_TRUE(SamePixels(Load(file), Picture({c.row}), 1));
    }
  }
}

// Paint Shop Pro 8 puts a mask in a mask layer, grouped with the layer it masks: it hides
// what lies below it in the group. The sample's layers, merged, must give the composite
// picture Paint Shop Pro saved beside them (a hexagon cut out of a red layer).
TEST(PspReader, MaskLayersHideWhatLiesBelowThemInTheirGroup) {
  Bytes file;
  ASSERT_TRUE(ReadFileBytes(kDir + "hex_03.pspimage", file));
  TBitmap32 composite, merged;
  ReadPspMemory(file.data(), file.size(), "hex_03.pspimage", composite);
  // The same file with its composite image bank renamed to a block nobody reads: the reader
  // then merges the layers.
  Bytes layersOnly = file;
  std::size_t at = 36;
  bool renamed = false;
  while (at + 10 <= layersOnly.size() && std::memcmp(&layersOnly[at], "~BK", 4) == 0) {
    const std::size_t length = layersOnly[at + 6] | layersOnly[at + 7] << 8 |
                               layersOnly[at + 8] << 16 |
                               static_cast<std::size_t>(layersOnly[at + 9]) << 24;
    if (layersOnly[at + 4] == 16 && layersOnly[at + 5] == 0) {
      layersOnly[at + 4] = 0x77;
      renamed = true;
    }
    at += 10 + length;
  }
  ASSERT_TRUE(renamed);
  ReadPspMemory(layersOnly.data(), layersOnly.size(), "hex_03.pspimage", merged);
  EXPECT_TRUE(SamePixels(merged, composite, 1));
  // Outside the hexagon the red layer is masked out: the blue background shows.
  EXPECT_EQ(merged.Pixel(2, 2), composite.Pixel(2, 2));
  EXPECT_NE(RedOf(merged.Pixel(2, 2)), 255);
}

TEST(PspReader, BlendModesApplyWhenLayersAreMerged) {
  struct Case {
    int mode;
    const char* name;
    TColor32 below, layer, expected;
  };
  const TColor32 a = Color32(200, 100, 50), b = Color32(100, 150, 250);
  const TColor32 c = Color32(20, 40, 60), d = Color32(240, 200, 10);
  const Case cases[] = {
      {0, "normal", a, b, b},
      {1, "darken", a, b, Color32(100, 100, 50)},
      {2, "lighten", a, b, Color32(200, 150, 250)},
      {7, "multiply", a, b, Color32(78, 59, 49)},
      {7, "multiply", c, d, Color32(19, 31, 2)},
      {8, "screen", a, b, Color32(222, 191, 251)},
      {10, "overlay", a, b, Color32(188, 118, 98)},
      {10, "overlay", c, d, Color32(38, 63, 5)},
      {11, "hard light", a, b, Color32(157, 127, 247)},
      {11, "hard light", c, d, Color32(227, 162, 5)},
      {12, "soft light", a, b, Color32(191, 111, 111)},
      {12, "soft light", c, d, Color32(58, 74, 18)},
      {13, "difference", a, b, Color32(100, 50, 200)},
      {14, "dodge", a, b, Color32(255, 243, 255)},
      {15, "burn", a, b, Color32(115, 0, 46)},
      {16, "exclusion", a, b, Color32(143, 132, 202)},
      // Colour keeps the luminosity below, luminosity keeps the colour below.
      {19, "colour", Color32(128, 128, 128), Color32(255, 0, 0), Color32(255, 74, 74)},
      {20, "lightness", Color32(255, 0, 0), Color32(128, 128, 128), Color32(255, 74, 74)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Bytes file = Header(2, 1, 0, 24, 10);
    Layer bottom{0, 0, 2, 1};
    bottom.colour = k.below;
    Layer top{0, 0, 1, 1};  // the second pixel keeps the colour below
    top.colour = k.layer;
    top.blend = k.mode;
    Bytes layers = LayerBlock(bottom, 0);
    Append(layers, LayerBlock(top, 0));
    Append(file, Block(3, layers));
    EXPECT_TRUE(SamePixels(Load(file), Picture({{k.expected, k.below}}), 1));
  }
  // At half opacity the blend result is mixed half and half with what lies below.
  Bytes file = Header(1, 1, 0, 24, 10);
  Layer bottom{0, 0, 1, 1};
  bottom.colour = a;
  Layer top{0, 0, 1, 1};
  top.colour = b;
  top.blend = 7;
  top.opacity = 128;
  Bytes layers = LayerBlock(bottom, 0);
  Append(layers, LayerBlock(top, 0));
  Append(file, Block(3, layers));
  EXPECT_TRUE(SamePixels(Load(file), Picture({{Color32(139, 79, 49)}}), 1));
}

}  // namespace
}  // namespace sw
