/*
 * Builds small BMP files in memory and checks the pixels that the BMP reader decodes from them. A
 * test fills a BmpSpec, MakeBmp turns it into bytes, Load decodes these, and the result is
 * compared with a picture written out by hand. TestPalette and Entry share one colour formula, so
 * palette tests can state the expected pixels as indices. The last test goes through a file on
 * disk instead and also checks the error for a missing one.
 */
#include "pipeline/formats/bmp_reader.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "../reader_test_support.h"
#include "test_folder.h"

namespace sw {
namespace {

using test::Bytes;
using test::Picture;
using test::PutLE;
using test::SamePixels;

struct BmpSpec {
  int bits = 24;
  int width = 3;
  int height = 2;
  bool topDown = false;
  std::uint32_t compression = 0;
  std::uint32_t headerSize = 40;
  std::vector<std::uint32_t> masks;  // in the header (V4/V5) or after a 40-byte header
  Bytes palette;                     // 4 bytes per entry (3 for the OS/2 header)
  // Copied as they are: MakeBmp adds no padding, so the rows of an uncompressed picture must
  // already be filled up to a multiple of 4 bytes.
  Bytes pixels;
};

// Lays out a 14-byte file header, the info header, the palette and the pixels. A headerSize of 12
// selects the short header with 2-byte width and height; it has no place for compression, topDown
// or masks, so these are ignored then.
Bytes MakeBmp(const BmpSpec& s) {
  Bytes info;
  if (s.headerSize == 12) {
    PutLE(info, 12, 4);
    PutLE(info, s.width, 2);
    PutLE(info, s.height, 2);
    PutLE(info, 1, 2);
    PutLE(info, s.bits, 2);
  } else {
    PutLE(info, s.headerSize, 4);
    PutLE(info, static_cast<std::uint32_t>(s.width), 4);
    PutLE(info, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height), 4);
    PutLE(info, 1, 2);
    PutLE(info, s.bits, 2);
    PutLE(info, s.compression, 4);
    PutLE(info, s.pixels.size(), 4);
    PutLE(info, 2835, 4);
    PutLE(info, 2835, 4);
    PutLE(info, 0, 4);
    PutLE(info, 0, 4);
    // After a 40-byte header the masks make info longer than its size field says, 52 bytes for
    // three masks. With 108 or 124 they lie inside the header at offset 40, and the zeros pushed
    // below fill the rest.
    for (std::uint32_t m : s.masks) PutLE(info, m, 4);
    while (info.size() < s.headerSize) info.push_back(0);
  }
  // Uses the real length of info, not headerSize: three masks after a 40-byte header put the
  // pixels at 14 + 52 = 66.
  const std::size_t offset = 14 + info.size() + s.palette.size();
  Bytes file = {'B', 'M'};
  PutLE(file, offset + s.pixels.size(), 4);
  PutLE(file, 0, 4);
  PutLE(file, offset, 4);
  test::Append(file, info);
  test::Append(file, s.palette);
  test::Append(file, s.pixels);
  return file;
}

TBitmap32 Load(const Bytes& bytes) {
  TBitmap32 pic;
  ReadBmpMemory(bytes.data(), bytes.size(), "test.bmp", pic);
  return pic;
}

// Palette with entry i = (r, g, b) = (i * 10, 100 + i, 255 - i).
Bytes TestPalette(int count, int entrySize = 4) {
  // Entries are stored blue, green, red. Values wrap to 8 bits, so entry 200 has red 2000 & 255 =
  // 208; Entry makes the same casts and therefore agrees.
  Bytes p;
  for (int i = 0; i < count; ++i) {
    p.push_back(static_cast<std::uint8_t>(255 - i));
    p.push_back(static_cast<std::uint8_t>(100 + i));
    p.push_back(static_cast<std::uint8_t>(i * 10));
    if (entrySize == 4) p.push_back(0);
  }
  return p;
}

TColor32 Entry(int i) {
  return Color32(static_cast<std::uint8_t>(i * 10), static_cast<std::uint8_t>(100 + i),
                 static_cast<std::uint8_t>(255 - i));
}

TEST(BmpReader, PaletteDepthsReadBottomUpRows) {
  struct Case {
    int bits;
    Bytes pixels;  // bottom row first, each padded to 4 bytes
  };
  // Top row indices 1 2 3, bottom row 3 0 1.
  const Case cases[] = {
      {1, {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}},
      {4, {0x30, 0x10, 0, 0, 0x12, 0x30, 0, 0}},
      {8, {3, 0, 1, 0, 1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    BmpSpec s;
    s.bits = c.bits;
    // The shift binds tighter than the comparison, so this is the smaller of 2^bits and 16: 2, 16
    // and 16 entries.
    s.palette = TestPalette(1 << c.bits > 16 ? 16 : 1 << c.bits);
    s.pixels = c.pixels;
    const TBitmap32 pic = Load(MakeBmp(s));
    if (c.bits == 1) {
      // Only indices 0 and 1 exist: top row 0 1 0, bottom row 1 0 1.
      EXPECT_TRUE(SamePixels(
          pic, Picture({{Entry(0), Entry(1), Entry(0)}, {Entry(1), Entry(0), Entry(1)}})));
    } else {
      EXPECT_TRUE(SamePixels(
          pic, Picture({{Entry(1), Entry(2), Entry(3)}, {Entry(3), Entry(0), Entry(1)}})));
    }
  }
}

TEST(BmpReader, TrueColourAndTopDownRows) {
  BmpSpec s;
  // Three pixels take 9 bytes, so 3 bytes of padding follow in each row. The bytes 1, 2, 3 are
  // blue, green, red and become Color32(3, 2, 1).
  s.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0};
  const TBitmap32 bottomUp = Load(MakeBmp(s));
  const TBitmap32 firstRow = Picture({{Color32(3, 2, 1), Color32(6, 5, 4), Color32(9, 8, 7)}});
  const TBitmap32 secondRow =
      Picture({{Color32(30, 20, 10), Color32(60, 50, 40), Color32(90, 80, 70)}});
  TBitmap32 expected(3, 2);
  // The row stored first belongs at the bottom of the picture, y = 1.
  expected.CopyFrom(0, 0, secondRow);
  expected.CopyFrom(0, 1, firstRow);
  EXPECT_TRUE(SamePixels(bottomUp, expected));

  s.topDown = true;
  TBitmap32 flipped(3, 2);
  flipped.CopyFrom(0, 0, firstRow);
  flipped.CopyFrom(0, 1, secondRow);
  EXPECT_TRUE(SamePixels(Load(MakeBmp(s)), flipped));
}

TEST(BmpReader, SixteenBitDefaultAndBitfieldMasks) {
  BmpSpec s;
  s.bits = 16;
  s.width = 2;
  s.height = 1;
  s.pixels = {0x00, 0x7C, 0x1F, 0x00};  // 5-5-5: pure red, pure blue
  EXPECT_TRUE(SamePixels(Load(MakeBmp(s)), Picture({{Color32(255, 0, 0), Color32(0, 0, 255)}})));

  // Read as 5-5-5, the word 0x07E0 would also set the lowest red bit, so pure green shows that the
  // masks are used. Blue 16 of 31 scales to 16 * 255 / 31 = 131.6, so 132; a plain shift by 3
  // would give 128.
  s.compression = 3;
  s.masks = {0xF800, 0x07E0, 0x001F};
  s.pixels = {0xE0, 0x07, 0x10, 0x00};  // 5-6-5: pure green, half blue
  EXPECT_TRUE(SamePixels(Load(MakeBmp(s)), Picture({{Color32(0, 255, 0), Color32(0, 0, 132)}})));
}

TEST(BmpReader, ThirtyTwoBitAlphaOnlyWithAnAlphaMask) {
  BmpSpec s;
  s.bits = 32;
  s.width = 2;
  s.height = 1;
  s.pixels = {10, 20, 30, 128, 40, 50, 60, 0};
  // No alpha mask: the fourth byte is ignored.
  EXPECT_TRUE(SamePixels(Load(MakeBmp(s)), Picture({{Color32(30, 20, 10), Color32(60, 50, 40)}})));

  for (std::uint32_t header : {108u, 124u}) {
    SCOPED_TRACE(header);
    s.headerSize = header;
    s.compression = 3;
    s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    EXPECT_TRUE(SamePixels(Load(MakeBmp(s)),
                           Picture({{Color32(30, 20, 10, 128), Color32(60, 50, 40, 0)}})));
  }
  // An alpha mask over bytes that are all zero: the writer meant an opaque picture.
  s.pixels[3] = 0;
  // The spec still has the 124-byte header and the masks from the loop's last pass. The second
  // pixel's alpha was 0 before, so now no alpha byte is set.
  EXPECT_TRUE(SamePixels(Load(MakeBmp(s)), Picture({{Color32(30, 20, 10), Color32(60, 50, 40)}})));
}

TEST(BmpReader, Os2HeaderWithThreeBytePalette) {
  BmpSpec s;
  s.headerSize = 12;
  s.bits = 8;
  s.palette = TestPalette(256, 3);
  s.pixels = {5, 6, 7, 0, 200, 201, 202, 0};
  EXPECT_TRUE(SamePixels(Load(MakeBmp(s)), Picture({{Entry(200), Entry(201), Entry(202)},
                                                    {Entry(5), Entry(6), Entry(7)}})));
}

TEST(BmpReader, Rle8RunsEscapesAndDelta) {
  BmpSpec s;
  s.bits = 8;
  s.compression = 1;
  s.width = 4;
  s.height = 3;
  s.palette = TestPalette(10);
  s.pixels = {
      2, 1, 0, 3, 7, 8, 9, 0,  // bottom row: run of 1s, absolute 7 8 (9 falls off the row)
      0, 0,                    // end of line
      0, 2, 2, 1,              // delta: right 2, up 1 (row 1 is skipped, stays index 0)
      2, 4,                    // top row: x = 2, 3
      0, 1,                    // end of bitmap
  };
  // Pixels that no code writes must come out as index 0: the skipped row and the left half of the
  // top row.
  const TColor32 o = Entry(0);
  EXPECT_TRUE(SamePixels(Load(MakeBmp(s)), Picture({{o, o, Entry(4), Entry(4)},
                                                    {o, o, o, o},
                                                    {Entry(1), Entry(1), Entry(7), Entry(8)}})));
}

TEST(BmpReader, Rle4RunsAlternateNibbles) {
  BmpSpec s;
  s.bits = 4;
  s.compression = 2;
  s.width = 5;
  s.height = 2;
  s.palette = TestPalette(16);
  // 5, 0x12 gives 1 2 1 2 1 and 0, 0 ends the bottom row. 0, 3 announces the literal indices 3 4
  // 5, held in two bytes, so no pad byte follows; 2, 0x66 adds 6 6.
  s.pixels = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x66, 0, 1};
  EXPECT_TRUE(
      SamePixels(Load(MakeBmp(s)), Picture({{Entry(3), Entry(4), Entry(5), Entry(6), Entry(6)},
                                            {Entry(1), Entry(2), Entry(1), Entry(2), Entry(1)}})));
}

TEST(BmpReader, PaletteIndexBeyondThePaletteIsClamped) {
  BmpSpec s;
  s.bits = 8;
  s.width = 2;
  s.height = 1;
  // The header's colour count is 0, so only the pixel offset, 14 + 40 + 8 = 62, shows that there
  // are just two entries. Index 250 must give the last one.
  s.palette = TestPalette(2);
  s.pixels = {1, 250, 0, 0};
  EXPECT_TRUE(SamePixels(Load(MakeBmp(s)), Picture({{Entry(1), Entry(1)}})));
}

TEST(BmpReader, ReadsFromFileAndNamesTheFileInErrors) {
  test::TempFolder folder;
  BmpSpec s;
  s.width = 1;
  s.height = 1;
  s.pixels = {1, 2, 3, 0};
  folder.Write("one.bmp", test::AsString(MakeBmp(s)));
  TBitmap32 pic;
  ReadBmpFile(folder.File("one.bmp"), pic);
  EXPECT_TRUE(SamePixels(pic, Picture({{Color32(3, 2, 1)}})));

  // The bitmap still holds the picture read above, so the final check can tell an untouched bitmap
  // from a cleared one.
  try {
    ReadBmpFile(folder.File("missing.bmp"), pic);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "\"" + folder.File("missing.bmp") + "\": cannot open file");
  }
  EXPECT_TRUE(SamePixels(pic, Picture({{Color32(3, 2, 1)}}))) << "failure kept the old picture";
}

}  // namespace
}  // namespace sw
