/*
 * Checks the PNG reader against files that libpng writes in memory. A test fills a PngSpec,
 * MakePng turns it into file bytes, Load decodes them through ReadPngMemory, and SamePixels
 * compares the result with a picture spelled out in the test or decoded earlier. The last test
 * goes through a real file and ReadPngFile instead.
 */
#include "pipeline/formats/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>

#include "base/error.h"
#include "../reader_test_support.h"
#include "test_folder.h"

namespace sw {
namespace {

using test::Bytes;
using test::Picture;
using test::SamePixels;

// The defaults describe a 3 x 2 RGB picture of 8 bits, so a test sets just what differs. rows must
// hold height entries, each long enough for width pixels at the chosen depth, because libpng gets
// bare pointers and cannot check their length.
struct PngSpec {
  int width = 3;
  int height = 2;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  std::vector<png_color> palette;
  Bytes trns;                 // palette alpha values
  png_color_16 trnsColour{};  // for grey and RGB pictures
  bool hasTrnsColour = false;
  double gamma = 0;         // written as gAMA when non-zero
  std::vector<Bytes> rows;  // packed as libpng expects them
};

// libpng calls this for each piece of output. The io pointer is the address of the Bytes given to
// png_set_write_fn, so that object must outlive the writing.
extern "C" void AppendToBytes(png_structp png, png_bytep data, std::size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Nothing is buffered here, but the function is still needed: given null, libpng would use its own
// flush, which takes the io pointer for a FILE.
extern "C" void NoFlush(png_structp) {}

// Writes the file with libpng itself, so the fixtures are what real writers produce.
Bytes MakePng(PngSpec s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendToBytes, NoFlush);
  // The header fields go in first, since libpng checks the palette length and the transparent
  // colour against them.
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty())
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.trns.empty())
    png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
  if (s.hasTrnsColour) png_set_tRNS(png, info, nullptr, 0, &s.trnsColour);
  if (s.gamma > 0) png_set_gAMA(png, info, s.gamma);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // s is a copy, so libpng can have the non-const pointers it asks for without touching the
  // caller's spec.
  for (Bytes& r : s.rows) rows.push_back(r.data());
  // png_write_image makes the Adam7 passes itself, so the rows stay whole for interlaced files
  // too.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TBitmap32 Load(const Bytes& bytes) {
  TBitmap32 pic;
  ReadPngMemory(bytes.data(), bytes.size(), "test.png", pic);
  return pic;
}

TEST(PngReader, EveryColourTypeAndDepth) {
  const TColor32 black = Color32(0, 0, 0), white = Color32(255, 255, 255);
  struct Case {
    const char* name;
    int colorType;
    int depth;
    std::vector<Bytes> rows;
    TBitmap32 expected;
  };
  // Samples are packed from the high bit down: 00011011 at depth 2 gives 0, 1, 2 and a fourth
  // sample beyond the width. Low depths stretch to 0..255, so 2-bit values are multiplied by 85
  // and 4-bit ones by 17 (8 becomes 136). 16-bit samples come down to 8 bits: 1234 hex gives 12
  // hex.
  const Case cases[] = {
      {"grey 1",
       PNG_COLOR_TYPE_GRAY,
       1,
       {{0b01000000}, {0b10100000}},
       Picture({{black, white, black}, {white, black, white}})},
      {"grey 2",
       PNG_COLOR_TYPE_GRAY,
       2,
       {{0b00011011}, {0b11100100}},
       Picture({{black, Color32(85, 85, 85), Color32(170, 170, 170)},
                {white, Color32(170, 170, 170), Color32(85, 85, 85)}})},
      {"grey 4",
       PNG_COLOR_TYPE_GRAY,
       4,
       {{0x0F, 0x80}, {0x11, 0x10}},
       Picture({{black, white, Color32(136, 136, 136)},
                {Color32(17, 17, 17), Color32(17, 17, 17), Color32(17, 17, 17)}})},
      {"grey 8",
       PNG_COLOR_TYPE_GRAY,
       8,
       {{0, 100, 255}, {1, 2, 3}},
       Picture({{black, Color32(100, 100, 100), white},
                {Color32(1, 1, 1), Color32(2, 2, 2), Color32(3, 3, 3)}})},
      {"grey 16",
       PNG_COLOR_TYPE_GRAY,
       16,
       {{0, 0, 0x80, 0x80, 0xFF, 0xFF}, {0, 0, 0, 0, 0, 0}},
       Picture({{black, Color32(128, 128, 128), white}, {black, black, black}})},
      {"grey+alpha 8",
       PNG_COLOR_TYPE_GRAY_ALPHA,
       8,
       {{10, 0, 20, 128, 30, 255}, {0, 0, 0, 0, 0, 0}},
       Picture(
           {{Color32(10, 10, 10, 0), Color32(20, 20, 20, 128), Color32(30, 30, 30)}, {0, 0, 0}})},
      {"rgb 8",
       PNG_COLOR_TYPE_RGB,
       8,
       {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
       Picture({{Color32(1, 2, 3), Color32(4, 5, 6), Color32(7, 8, 9)},
                {Color32(9, 8, 7), Color32(6, 5, 4), Color32(3, 2, 1)}})},
      {"rgba 16",
       PNG_COLOR_TYPE_RGBA,
       16,
       {{0xFF, 0xFF, 0,    0,    0, 0, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78,
         0x9A, 0xBC, 0xDE, 0xF0, 0, 0, 0,    0,    0,    0,    0,    0},
        Bytes(24, 0xFF)},
       Picture({{Color32(255, 0, 0), Color32(0x12, 0x56, 0x9A, 0xDE), 0}, {white, white, white}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PngSpec s;
    s.colorType = c.colorType;
    s.bitDepth = c.depth;
    s.rows = c.rows;
    EXPECT_TRUE(SamePixels(Load(MakePng(s)), c.expected, 1));
  }
}

TEST(PngReader, PaletteWithTransparency) {
  for (int depth : {1, 2, 4, 8}) {
    SCOPED_TRACE(depth);
    PngSpec s;
    s.colorType = PNG_COLOR_TYPE_PALETTE;
    s.bitDepth = depth;
    s.palette = {{200, 0, 0}, {0, 200, 0}};
    s.trns = {64};  // entry 0 is mostly transparent, entry 1 opaque
    // Indices 0 1 0 / 1 1 0, packed at the given depth.
    auto pack = [&](std::initializer_list<int> v) {
      Bytes row((3 * depth + 7) / 8, 0);
      int i = 0;
      for (int idx : v) {
        // The first pixel takes the high bits of its byte. At depth 2, pixel 1 lands in byte 0
        // shifted left by 8 - 2 - 2 = 4; at depth 4, pixel 2 starts byte 1. At depth 1 an index
        // above 1 would spill out of its place.
        row[i * depth / 8] |= static_cast<std::uint8_t>(idx << (8 - depth - (i * depth) % 8));
        ++i;
      }
      return row;
    };
    s.rows = {pack({0, 1, 0}), pack({1, 1, 0})};
    const TColor32 a = Color32(200, 0, 0, 64), b = Color32(0, 200, 0);
    EXPECT_TRUE(SamePixels(Load(MakePng(s)), Picture({{a, b, a}, {b, b, a}})));
  }
}

TEST(PngReader, TransparentColourOfRgbPicture) {
  PngSpec s;
  // Pixels equal to the tRNS colour in all three channels turn transparent but keep their colour
  // values.
  s.rows = {{1, 2, 3, 4, 5, 6, 1, 2, 3}, {4, 5, 6, 4, 5, 6, 4, 5, 6}};
  s.hasTrnsColour = true;
  s.trnsColour.red = 1;
  s.trnsColour.green = 2;
  s.trnsColour.blue = 3;
  const TColor32 t = Color32(1, 2, 3, 0), o = Color32(4, 5, 6);
  EXPECT_TRUE(SamePixels(Load(MakePng(s)), Picture({{t, o, t}, {o, o, o}})));
}

TEST(PngReader, InterlacedMatchesPlainAndGammaIsIgnored) {
  PngSpec s;
  // Sides above 8 that are not multiples of 8 leave partial Adam7 blocks at the edges. The largest
  // samples are 200, 200 and 80, so no byte wraps.
  s.width = 11;
  s.height = 9;
  for (int y = 0; y < s.height; ++y) {
    Bytes row;
    for (int x = 0; x < s.width; ++x) {
      row.push_back(static_cast<std::uint8_t>(x * 20));
      row.push_back(static_cast<std::uint8_t>(y * 25));
      row.push_back(static_cast<std::uint8_t>(x * y));
    }
    s.rows.push_back(row);
  }
  const TBitmap32 plain = Load(MakePng(s));
  // Pins down the plain decoding first, because the interlaced picture is then judged against it.
  EXPECT_EQ(plain.Pixel(10, 8), Color32(200, 200, 80));
  s.interlaced = true;
  // A reader that applied this gamma would shift the middle tones away from the plain picture.
  s.gamma = 1.0;
  EXPECT_TRUE(SamePixels(Load(MakePng(s)), plain));
}

TEST(PngReader, ReadsFromFile) {
  test::TempFolder folder;
  PngSpec s;
  s.width = 1;
  s.height = 1;
  s.rows = {{7, 8, 9}};
  folder.Write("a.png", test::AsString(MakePng(s)));
  TBitmap32 pic;
  ReadPngFile(folder.File("a.png"), pic);
  EXPECT_TRUE(SamePixels(pic, Picture({{Color32(7, 8, 9)}})));
}

}  // namespace
}  // namespace sw
