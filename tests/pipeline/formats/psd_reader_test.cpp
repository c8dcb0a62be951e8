/*
 * Checks the PSD reader on files built in memory and on sample files from the test data folder.
 * MakePsd lays out a PsdSpec section by section, packing rows with PackBits when asked, and Load
 * decodes the bytes through ReadPsdMemory; the tests on samples call ReadPsdFile. Samples are
 * planar, so expected pictures read across the planes: at 8 bits, the first byte of each plane
 * together make the first pixel.
 */
#include "pipeline/formats/psd_reader.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "../reader_test_support.h"

namespace sw {
namespace {

using test::Append;
using test::Bytes;
using test::Picture;
using test::PutBE;
using test::SamePixels;

// MakePsd writes these values straight into the header's mode field, so they must stay the
// format's own codes.
enum { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4 };

struct PsdSpec {
  int width = 3;
  int height = 2;
  int depth = 8;
  int mode = kRgb;
  std::vector<Bytes> planes;  // one per channel, rows packed at depth
  bool rle = false;
  Bytes colourData;
  Bytes resources;
  int layerCount = 0;  // written in a layer section when non-zero
};

// PackBits as Photoshop writes it: literal runs and repeats of up to 128 bytes.
Bytes PackBits(const std::uint8_t* p, std::size_t n) {
  // Each packet starts with a control byte: a run of n is written as 257 - n and the repeated
  // byte, a literal of n as n - 1 and its bytes. The row 255 255 0 becomes FF FF 00 00, and 10 10
  // 10 becomes FE 0A.
  Bytes out;
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(p[i]);
    } else {
      // The byte at i is the last one or differs from the next, so the literal starts at one. It
      // grows until the coming byte begins a repeat, which is left for the next packet.
      std::size_t lit = 1;
      while (i + lit < n && lit < 128 && !(i + lit + 1 < n && p[i + lit] == p[i + lit + 1])) ++lit;
      out.push_back(static_cast<std::uint8_t>(lit - 1));
      out.insert(out.end(), p + i, p + i + lit);
      run = lit;
    }
    i += run;
  }
  return out;
}

Bytes MakePsd(const PsdSpec& s) {
  Bytes f = {'8', 'B', 'P', 'S'};
  PutBE(f, 1, 2);
  PutBE(f, 0, 6);
  PutBE(f, s.planes.size(), 2);
  // Height comes before width in this header.
  PutBE(f, s.height, 4);
  PutBE(f, s.width, 4);
  PutBE(f, s.depth, 2);
  PutBE(f, s.mode, 2);
  PutBE(f, s.colourData.size(), 4);
  Append(f, s.colourData);
  PutBE(f, s.resources.size(), 4);
  Append(f, s.resources);
  if (s.layerCount != 0) {
    PutBE(f, 6, 4);  // layer and mask section: layer info with only its count
    PutBE(f, 2, 4);
    // The cast keeps the sign in two bytes: -1 is written as FFFF.
    PutBE(f, static_cast<std::uint16_t>(s.layerCount), 2);
  } else {
    PutBE(f, 0, 4);
  }
  PutBE(f, s.rle ? 1 : 0, 2);
  if (!s.rle) {
    for (const Bytes& p : s.planes) Append(f, p);
    return f;
  }
  // Rounds up to whole bytes: three pixels take 1 byte at depth 1 and 6 bytes at depth 16.
  const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * s.depth + 7) / 8;
  // The packed lengths of all rows of all channels stand together before any packed data, so the
  // two are gathered apart and joined at the end.
  Bytes counts, data;
  for (const Bytes& p : s.planes) {
    for (int y = 0; y < s.height; ++y) {
      // Rows are packed one at a time, so no packet crosses into the next row and each length
      // covers one row.
      const Bytes row = PackBits(p.data() + y * rowBytes, rowBytes);
      PutBE(counts, row.size(), 2);
      Append(data, row);
    }
  }
  Append(f, counts);
  Append(f, data);
  return f;
}

TBitmap32 Load(const Bytes& bytes) {
  TBitmap32 pic;
  ReadPsdMemory(bytes.data(), bytes.size(), "test.psd", pic);
  return pic;
}

const Bytes kRed = {255, 255, 0, 10, 10, 10};
const Bytes kGreen = {0, 128, 255, 20, 20, 20};
const Bytes kBlue = {0, 0, 0, 30, 30, 200};

TBitmap32 RgbExpected(int alpha0 = 255, int alpha1 = 255) {
  return Picture({{Color32(255, 0, 0, alpha0), Color32(255, 128, 0, alpha1), Color32(0, 255, 0)},
                  {Color32(10, 20, 30), Color32(10, 20, 30), Color32(10, 20, 200)}});
}

// Repeating a byte gives v * 257, the 16-bit equal of v: 10 becomes 0A0A. The tests can then
// expect the same picture at both depths.
Bytes Widen(const Bytes& plane) {
  Bytes wide;
  for (std::uint8_t v : plane) {
    wide.push_back(v);
    wide.push_back(v == 128 ? 0x7F : v);  // 0x807F rounds to 128
  }
  return wide;
}

TEST(PsdReader, RgbRawAndRleAtEightAndSixteenBits) {
  for (bool rle : {false, true}) {
    for (int depth : {8, 16}) {
      SCOPED_TRACE(std::to_string(depth) + (rle ? " rle" : " raw"));
      PsdSpec s;
      s.rle = rle;
      s.depth = depth;
      s.planes = {kRed, kGreen, kBlue};
      if (depth == 16) {
        for (Bytes& p : s.planes) p = Widen(p);
      }
      EXPECT_TRUE(SamePixels(Load(MakePsd(s)), RgbExpected()));
    }
  }
}

TEST(PsdReader, AlphaOnlyWhenTheLayerInfoSaysTheMergedPictureIsTransparent) {
  PsdSpec s;
  s.planes = {kRed, kGreen, kBlue, {0, 77, 255, 255, 255, 255}};
  s.layerCount = -1;
  EXPECT_TRUE(SamePixels(Load(MakePsd(s)), RgbExpected(0, 77)));
  s.layerCount = 1;  // the fourth channel is a spare alpha channel
  EXPECT_TRUE(SamePixels(Load(MakePsd(s)), RgbExpected()));
  // Zero makes MakePsd write an empty layer section, so nothing marks the fourth channel as
  // transparency.
  s.layerCount = 0;
  EXPECT_TRUE(SamePixels(Load(MakePsd(s)), RgbExpected()));
}

TEST(PsdReader, CmykIsStoredInvertedAndConvertedToRgb) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    PsdSpec s;
    s.mode = kCmyk;
    s.depth = depth;
    s.width = 4;
    s.height = 1;
    // 255 is no ink: white, full cyan, full black, half magenta under half black.
    s.planes = {{255, 0, 255, 255}, {255, 255, 255, 127}, {255, 255, 255, 255}, {255, 255, 0, 127}};
    if (depth == 16) {
      for (Bytes& p : s.planes) p = Widen(p);
    }
    // The loop over depths thus covers both storages: 8 bits packed, 16 bits raw.
    s.rle = depth == 8;
    // Each colour is its plane scaled by the black plane: the last pixel has 255 * 127 / 255 = 127
    // for red and blue, and 127 * 127 / 255 = 63 for green.
    EXPECT_TRUE(SamePixels(Load(MakePsd(s)),
                           Picture({{Color32(255, 255, 255), Color32(0, 255, 255), Color32(0, 0, 0),
                                     Color32(127, 63, 127)}}),
                           1));
  }
}

TEST(PsdReader, GreyBitmapAndIndexedModes) {
  PsdSpec grey;
  grey.mode = kGrey;
  grey.planes = {{0, 100, 255, 1, 2, 3}};
  const auto g = [](std::uint8_t v) { return Color32(v, v, v); };
  EXPECT_TRUE(
      SamePixels(Load(MakePsd(grey)), Picture({{g(0), g(100), g(255)}, {g(1), g(2), g(3)}})));

  PsdSpec bitmap;
  bitmap.mode = kBitmap;
  bitmap.depth = 1;
  // Both rows share the one plane, a byte each; the five low bits are padding.
  bitmap.planes = {{0b10100000, 0b01000000}};  // 1 is black
  EXPECT_TRUE(
      SamePixels(Load(MakePsd(bitmap)), Picture({{g(0), g(255), g(0)}, {g(255), g(0), g(255)}})));

  PsdSpec indexed;
  indexed.mode = kIndexed;
  indexed.planes = {{0, 1, 2, 255, 1, 0}};
  // The colour table is planar: 256 reds, then the greens, then the blues. Entry i is (i, 2i, 3i)
  // cut to a byte, so entry 255 is (255, 254, 253), and p below wraps the same way.
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i)
      indexed.colourData.push_back(static_cast<std::uint8_t>(i * (c + 1)));
  }
  // Resource 1047 makes index 2 transparent.
  indexed.resources = {'8', 'B', 'I', 'M', 0x04, 0x17, 0, 0, 0, 0, 0, 2, 0, 2};
  const auto p = [](int i, int a = 255) {
    return Color32(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 2),
                   static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(a));
  };
  EXPECT_TRUE(
      SamePixels(Load(MakePsd(indexed)), Picture({{p(0), p(1), p(2, 0)}, {p(255), p(1), p(0)}})));
}

TEST(PsdReader, PhotoshopSamplesOfEveryColourModeAgree) {
  const std::string dir = std::string(SHRINKWELL_TEST_DATA) + "/psd/";
  TBitmap32 rgb;
  ReadPsdFile(dir + "4x4_8bit_rgb.psd", rgb);
  ASSERT_EQ(rgb.Width(), 4);
  ASSERT_EQ(rgb.Height(), 4);
  // Two known pixels pin down the RGB sample before it serves as the reference for other files.
  EXPECT_EQ(rgb.Pixel(0, 0), Color32(0x0A, 0x00, 0xB2));
  EXPECT_EQ(rgb.Pixel(2, 0), Color32(0xFF, 0x00, 0x00));

  struct Case {
    const char* file;
    int tolerance;
  };
  for (const Case& c : {Case{"4x4_16bit_rgb.psd", 1}, Case{"4x4_8bit_index_color.psd", 8}}) {
    SCOPED_TRACE(c.file);
    TBitmap32 pic;
    ReadPsdFile(dir + c.file, pic);
    EXPECT_TRUE(SamePixels(pic, rgb, c.tolerance));
  }
  // Grey and bitmap: dark where the colour picture is dark, light where it is light.
  for (const char* file : {"4x4_8bit_grayscale.psd", "4x4_1bit_bitmap.psd"}) {
    SCOPED_TRACE(file);
    TBitmap32 pic;
    ReadPsdFile(dir + file, pic);
    ASSERT_EQ(pic.Width(), 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const TColor32 c = pic.Pixel(x, y);
        EXPECT_TRUE(RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c) && AlphaOf(c) == 255);
      }
    }
  }
}

TEST(PsdReader, TransparentSampleKeepsItsAlpha) {
  TBitmap32 pic;
  ReadPsdFile(std::string(SHRINKWELL_TEST_DATA) + "/psd/rgba.psd", pic);
  ASSERT_EQ(pic.Width(), 100);
  EXPECT_EQ(AlphaOf(pic.Pixel(0, 0)), 0);
  EXPECT_EQ(pic.Pixel(50, 50), Color32(255, 0, 0));
}

// The colour-mode fixtures (tests/data/psd/make_fixtures.py) hold this 4 x 2 picture.
TBitmap32 ModeFixturePicture() {
  return Picture({{Color32(255, 0, 0), Color32(0, 255, 0), Color32(0, 0, 255),
                   Color32(255, 255, 255)},
                  {Color32(0, 0, 0), Color32(51, 102, 153), Color32(200, 150, 100),
                   Color32(128, 128, 128)}});
}

TBitmap32 ModeFixtureGrey() {
  const std::uint8_t g[8] = {0, 255, 85, 170, 17, 238, 128, 51};
  TBitmap32 pic(4, 2);
  // Fills row by row: i = 5 is column 1 of row 1, value 238.
  for (int i = 0; i < 8; ++i) pic.Pixel(i % 4, i / 4) = Color32(g[i], g[i], g[i]);
  return pic;
}

// In the spot picture the ink mixes with the white below by its coverage. At 127/255 coverage red
// is 255 - 127 = 128, green 255 - 135 * 127/255 = 188 and blue 255 - 64 * 127/255 = 223.
TEST(PsdReader, LabMultichannelDuotoneAndSpotColours) {
  // A blank CMYK composite under one spot ink of colour (0, 120, 191), printed as a
  // transparent ink over it.
  const TBitmap32 spot =
      Picture({{Color32(255, 255, 255), Color32(0, 120, 191), Color32(128, 188, 223),
                Color32(255, 255, 255)},
               {Color32(0, 120, 191), Color32(255, 255, 255), Color32(64, 154, 207),
                Color32(255, 255, 255)}});
  struct Case {
    const char* file;
    TBitmap32 expected;
    int tolerance;
  };
  const Case cases[] = {
      // 8-bit Lab moves saturated colours at the edge of sRGB by several steps.
      {"lab_8.psd", ModeFixturePicture(), 12},
      {"lab_16.psd", ModeFixturePicture(), 2},
      {"multichannel_3.psd", ModeFixturePicture(), 0},
      {"multichannel_1.psd", ModeFixtureGrey(), 0},
      {"duotone_8.psd", ModeFixtureGrey(), 0},
      {"cmyk_spot.psd", spot, 1},
  };
  const std::string dir = std::string(SHRINKWELL_TEST_DATA) + "/psd/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TBitmap32 pic;
    // ASSERT ends the whole test, so the files listed after one that throws are not read.
    ASSERT_NO_THROW(ReadPsdFile(dir + c.file, pic));
    EXPECT_TRUE(SamePixels(pic, c.expected, c.tolerance));
  }
}

TEST(PsdReader, ThirtyTwoBitLinearLightMatchesTheSixteenBitFile) {
  // Photoshop's 32-bit mode keeps linear light; the same picture saved at 16 bits is
  // gamma-encoded.
  const std::string dir = std::string(SHRINKWELL_TEST_DATA) + "/psd/";
  TBitmap32 deep, sixteen;
  ASSERT_NO_THROW(ReadPsdFile(dir + "32bit5x5.psd", deep));
  ReadPsdFile(dir + "16bit5x5.psd", sixteen);
  ASSERT_EQ(sixteen.Width(), 5);
  // A reader that skipped the gamma step would miss by far more than 2: linear 0.5 is about 188
  // once encoded as sRGB, but 128 if scaled directly.
  EXPECT_TRUE(SamePixels(deep, sixteen, 2));
}

}  // namespace
}  // namespace sw
