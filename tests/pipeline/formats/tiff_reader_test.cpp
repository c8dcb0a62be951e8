/*
 * Checks the TIFF reader by comparing what it returns with pictures computed here. One group of
 * tests writes its own files: a TiffSpec drives WriteTiff and Expected alike, and both take their
 * samples from SampleValue, so a change to a layout or formula must be made on both sides. The
 * other group reads stored fixtures and compares them with small colour tables or patterns built
 * in code. Comparisons allow a tolerance per case, since some codings and conversions lose
 * precision. The last tests feed cut or absurd files and require an Error and a picture that is
 * still empty.
 */
#include "pipeline/formats/tiff_reader.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "base/error.h"
#include "../reader_test_support.h"
#include "test_folder.h"

namespace sw {
namespace {

using test::Bytes;
using test::SamePixels;

// The default size fits neither the 16 x 16 tiles nor the 8-row strips: 20 x 17 needs four tiles,
// three of them partly outside the picture, and three strips, the last with a single row.
struct TiffSpec {
  int width = 20;
  int height = 17;
  int samples = 3;
  int bits = 8;
  int photometric = PHOTOMETRIC_RGB;
  int compression = COMPRESSION_NONE;
  // A negative value leaves the tag out of the file.
  int extraSample = -1;  // EXTRASAMPLE_* for a fourth (or second) sample
  bool tiled = false;
  bool inkset = false;
};

// Sample s of pixel (x, y) as an 8-bit value; 16-bit files store it as v * 257.
std::uint8_t SampleValue(int x, int y, int s) {
  // The mask wraps the sum, so neighbours can jump from high to low. Pixel (19, 16), sample 2
  // gives 228 + 80 + 140 = 448, stored as 192. The 70 between samples makes swapped channels
  // visible.
  return static_cast<std::uint8_t>((x * 12 + y * 5 + s * 70) & 0xFF);
}

// Writes the file with libtiff itself.
void WriteTiff(const std::string& path, const TiffSpec& s) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // A fatal assertion only returns from this function, which therefore has to be void; the calling
  // test carries on.
  ASSERT_NE(tif, nullptr);
  // The tags describe the layout of the data, so they must all be set before the first tile or
  // scanline is written.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (s.inkset) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
  if (s.extraSample >= 0) {
    // libtiff takes a count and a pointer for this tag and copies the values, so a local that ends
    // with this block is enough.
    const std::uint16_t extra = static_cast<std::uint16_t>(s.extraSample);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // The quality is a pseudo-tag of the JPEG codec, known to libtiff only once the compression has
  // been set to JPEG above.
  if (s.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 100);
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    // Colour map entries are 16 bits wide, hence the 257: 255 * 257 = 65535. Each channel has its
    // own ramp, so index 100 means red 100, green 155 and blue 300 & 255 = 44. Expected repeats
    // these formulas.
    std::vector<std::uint16_t> r(256), g(256), b(256);
    for (int i = 0; i < 256; ++i) {
      r[i] = static_cast<std::uint16_t>(i * 257);
      g[i] = static_cast<std::uint16_t>((255 - i) * 257);
      b[i] = static_cast<std::uint16_t>(((i * 3) & 255) * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  // Only whole-byte depths work here: 8 bits give one byte per sample and 16 bits give two.
  // Shallower or odd depths are covered by the fixtures.
  const int bytes = s.bits / 8;
  auto fill = [&](std::uint8_t* p, int x, int y) {
    for (int c = 0; c < s.samples; ++c) {
      const std::uint8_t v = SampleValue(x, y, c);
      for (int k = 0; k < bytes; ++k) p[(c * bytes) + k] = v;  // 16-bit: v * 257 either order
    }
  };
  const int pixelBytes = s.samples * bytes;
  if (s.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    std::vector<std::uint8_t> tile(16 * 16 * pixelBytes);
    for (int ty = 0; ty < s.height; ty += 16) {
      for (int tx = 0; tx < s.width; tx += 16) {
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = 0; y < 16; ++y) {
          // Pixels beyond the picture are filled too. In the tile at tx = 16, columns 20 to 31 lie
          // outside the 20-pixel width, and the reader has to drop them instead of letting them
          // spill into the next row.
          for (int x = 0; x < 16; ++x) fill(&tile[(y * 16 + x) * pixelBytes], tx + x, ty + y);
        }
        TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
      }
    }
  } else {
    // JPEG compression needs strips whose height is a multiple of its 8-row blocks; only the last
    // strip may be shorter.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    std::vector<std::uint8_t> row(s.width * pixelBytes);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) fill(&row[x * pixelBytes], x, y);
      // Rows go out from top to bottom because libtiff cannot jump back within a compressed strip.
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  }
  // Closing flushes the last strip and writes the directory; before this the file cannot be read
  // back.
  TIFFClose(tif);
}

// What the reader should return for the samples written above.
TColor32 Expected(const TiffSpec& s, int x, int y) {
  // Samples are recomputed from the formula, never read from the file, so an error in the reader
  // cannot hide in the expected value.
  const auto v = [&](int c) { return SampleValue(x, y, c); };
  switch (s.photometric) {
    case PHOTOMETRIC_MINISBLACK:
      return Color32(v(0), v(0), v(0), s.samples == 2 ? v(1) : 255);
    case PHOTOMETRIC_PALETTE:
      return Color32(v(0), static_cast<std::uint8_t>(255 - v(0)),
                     static_cast<std::uint8_t>((v(0) * 3) & 255));
    case PHOTOMETRIC_SEPARATED: {
      // Ink is the inverse of light, and black scales the other three. Pixel (0, 0) holds inks 0,
      // 70, 140 and 210, so k is 45 and the colour is 45, 45 * 185 / 255 = 32 and 45 * 115 / 255 =
      // 20. The divisions cut off the fraction, which is why the uncompressed case allows a
      // difference of 1.
      const int k = 255 - v(3);
      return Color32(static_cast<std::uint8_t>(k * (255 - v(0)) / 255),
                     static_cast<std::uint8_t>(k * (255 - v(1)) / 255),
                     static_cast<std::uint8_t>(k * (255 - v(2)) / 255));
    }
    default:
      // A fourth sample is taken as straight alpha. For premultiplied files the alpha test
      // corrects this picture afterwards.
      return Color32(v(0), v(1), v(2), s.samples == 4 ? v(3) : 255);
  }
}

TBitmap32 ExpectedPicture(const TiffSpec& s) {
  TBitmap32 pic(s.width, s.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) pic.Pixel(x, y) = Expected(s, x, y);
  }
  return pic;
}

struct Case {
  const char* name;
  TiffSpec spec;
  int tolerance;
};

// Unpremultiplying cannot restore colours under a small alpha exactly.
::testing::AssertionResult SameUpToAlpha(const TBitmap32& actual, const TBitmap32& expected) {
  for (int y = 0; y < actual.Height(); ++y) {
    for (int x = 0; x < actual.Width(); ++x) {
      const TColor32 a = actual.Pixel(x, y), e = expected.Pixel(x, y);
      const int alpha = AlphaOf(e);
      // One step in a premultiplied colour becomes 255 / alpha steps after the division, so the
      // allowance grows as alpha shrinks: 2 at alpha 255, 26 at alpha 10. At alpha 0 any colour
      // passes.
      const int tolerance = alpha == 0 ? 255 : 255 / alpha + 1;
      for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((e >> shift) & 255);
        // Alpha itself is never divided, so it must match exactly whatever the colour tolerance
        // is.
        if (std::abs(d) > tolerance || AlphaOf(a) != alpha) {
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TiffReader, LayoutsCompressionsAndColourModels) {
  std::vector<Case> cases;
  for (int compression :
       {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
    for (bool tiled : {false, true}) {
      TiffSpec s;
      s.compression = compression;
      s.tiled = tiled;
      cases.push_back({tiled ? "rgb tiles" : "rgb strips", s, 0});
    }
  }
  // JPEG loses detail even at quality 100, most of all at the sharp jumps where SampleValue wraps,
  // hence the wide tolerance.
  TiffSpec jpeg;
  jpeg.compression = COMPRESSION_JPEG;
  cases.push_back({"rgb jpeg", jpeg, 24});
  TiffSpec grey;
  grey.samples = 1;
  grey.photometric = PHOTOMETRIC_MINISBLACK;
  cases.push_back({"grey 8", grey, 0});
  // push_back stored a copy, so changing the same spec here leaves the 8-bit case as it was.
  grey.bits = 16;
  grey.compression = COMPRESSION_LZW;
  cases.push_back({"grey 16", grey, 0});
  TiffSpec rgb16;
  // Samples of v * 257 have v in both bytes, so they come back to 8 bits without rounding and the
  // tolerance can stay 0.
  rgb16.bits = 16;
  rgb16.compression = COMPRESSION_ADOBE_DEFLATE;
  cases.push_back({"rgb 16", rgb16, 0});
  TiffSpec palette;
  palette.samples = 1;
  palette.photometric = PHOTOMETRIC_PALETTE;
  palette.compression = COMPRESSION_PACKBITS;
  cases.push_back({"palette", palette, 0});
  TiffSpec cmyk;
  // The fourth sample is the black ink here, so extraSample stays unset and the expected picture
  // is opaque.
  cmyk.samples = 4;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  cmyk.inkset = true;
  cases.push_back({"cmyk", cmyk, 1});
  cmyk.compression = COMPRESSION_JPEG;
  cases.push_back({"cmyk jpeg strips", cmyk, 8});
  cmyk.tiled = true;
  cases.push_back({"cmyk jpeg tiles", cmyk, 8});

  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases share a name, so the compression number tells them apart in a failure message.
    SCOPED_TRACE(c.spec.compression);
    const std::string path = folder.File("t.tif");
    WriteTiff(path, c.spec);
    TBitmap32 pic;
    EXPECT_NO_THROW(ReadTiffFile(path, pic));
    EXPECT_TRUE(SamePixels(pic, ExpectedPicture(c.spec), c.tolerance));
  }
}

TEST(TiffReader, AssociatedAndUnassociatedAlphaComeOutStraight) {
  test::TempFolder folder;
  // Both rounds write identical sample bytes; only the tag's value differs, so any difference in
  // the result comes from how the reader treats alpha.
  for (int extra : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
    SCOPED_TRACE(extra);
    TiffSpec s;
    s.samples = 4;
    s.extraSample = extra;
    WriteTiff(folder.File("a.tif"), s);
    TBitmap32 pic;
    ReadTiffFile(folder.File("a.tif"), pic);
    TBitmap32 expected = ExpectedPicture(s);
    if (extra == EXTRASAMPLE_ASSOCALPHA) {
      // The file holds colours multiplied by alpha; the reader divides them out again.
      for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
          const TColor32 c = expected.Pixel(x, y);
          const unsigned a = AlphaOf(c);
          // Divides by alpha with rounding: v = 70 under a = 210 gives (17850 + 105) / 210 = 85.
          // The samples are arbitrary, so a colour can exceed its alpha; v = 200 under a = 100
          // would give 510 and is capped at 255. Alpha 0 yields black, avoiding a division by
          // zero.
          auto un = [&](unsigned v) {
            return static_cast<std::uint8_t>(a ? std::min(255u, (v * 255 + a / 2) / a) : 0);
          };
          expected.Pixel(x, y) = Color32(un(RedOf(c)), un(GreenOf(c)), un(BlueOf(c)), a);
        }
      }
    }
    EXPECT_TRUE(SameUpToAlpha(pic, expected));
  }
}

TEST(TiffReader, MemoryAndFileReadTheSame) {
  test::TempFolder folder;
  TiffSpec s;
  s.compression = COMPRESSION_LZW;
  WriteTiff(folder.File("m.tif"), s);
  const std::string text = folder.Read("m.tif");
  TBitmap32 fromMemory, fromFile;
  ReadTiffMemory(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), "m.tif",
                 fromMemory);
  ReadTiffFile(folder.File("m.tif"), fromFile);
  // Comparing with the computed picture first matters: two readings that were wrong in the same
  // way would still equal each other.
  EXPECT_TRUE(SamePixels(fromMemory, ExpectedPicture(s)));
  EXPECT_TRUE(SamePixels(fromFile, fromMemory));
}

// The fixtures in tests/data/tiff (made by make_fixtures.sh there) hold this 4 x 2 picture.
const std::string kTiffData = std::string(SHRINKWELL_TEST_DATA) + "/tiff/";
// Stored row by row: entry i belongs to pixel (i % 4, i / 4). The eight colours all differ, so a
// misplaced pixel cannot go unnoticed.
const TColor32 kPicture[8] = {Color32(255, 0, 0),     Color32(0, 255, 0),     Color32(0, 0, 255),
                              Color32(255, 255, 255), Color32(0, 0, 0),       Color32(51, 102, 153),
                              Color32(200, 150, 100), Color32(128, 128, 128)};
const std::uint8_t kAlpha[8] = {255, 0, 128, 255, 64, 255, 255, 0};
// The first six values survive a depth of 4 bits unchanged, being multiples of 17; 0, 255, 85 and
// 170 also survive 2 bits. The value 128 tests rounding.
const std::uint8_t kGrey[8] = {0, 255, 85, 170, 17, 238, 128, 51};

// An 8-bit value stored at the given depth and read back.
std::uint8_t Quantised(std::uint8_t v, int bits) {
  // The highest value at this depth, such as 3 for 2 bits. There 51 becomes 51 * 3 / 255 = 0.6, is
  // rounded to 1 and comes back as 85. At 8 bits every value returns unchanged.
  const double top = static_cast<double>((std::uint64_t{1} << bits) - 1);
  return static_cast<std::uint8_t>(std::lround(std::round(v * top / 255.0) * 255.0 / top));
}

// Only the colours are quantised; alpha is taken from the table as it is.
TBitmap32 FixturePicture(int bits, bool alpha) {
  TBitmap32 pic(4, 2);
  for (int i = 0; i < 8; ++i) {
    const TColor32 c = kPicture[i];
    pic.Pixel(i % 4, i / 4) = Color32(Quantised(RedOf(c), bits), Quantised(GreenOf(c), bits),
                                      Quantised(BlueOf(c), bits), alpha ? kAlpha[i] : 255);
  }
  return pic;
}

TBitmap32 FixtureGrey(int bits) {
  TBitmap32 pic(4, 2);
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t g = Quantised(kGrey[i], bits);
    pic.Pixel(i % 4, i / 4) = Color32(g, g, g);
  }
  return pic;
}

// Errors from the reader pass through, so callers can wrap the call in a no-throw check.
TBitmap32 ReadFixture(const std::string& file) {
  TBitmap32 pic;
  ReadTiffFile(kTiffData + file, pic);
  return pic;
}

TEST(TiffReader, EveryOrientationShowsThePictureUpright) {
  // Each file stores the picture turned or mirrored so that its Orientation value, applied
  // as viewers apply it, shows it upright again.
  struct Case {
    int orientation;
    const char* stored;  // how the rows lie in the file
  };
  const Case cases[] = {
      {1, "as it is"},          {2, "mirrored"},   {3, "turned by 180 degrees"},
      {4, "flipped"},           {5, "transposed"}, {6, "turned counter-clockwise"},
      {7, "transversed"},       {8, "turned clockwise"},
  };
  // The picture is wider than high, so the quarter-turn and transposing orientations, 5 to 8, must
  // also swap width and height to match it.
  const TBitmap32 upright = FixturePicture(8, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << ", stored "
                                    << c.stored);
    const TBitmap32 pic = ReadFixture("orientation_" + std::to_string(c.orientation) + ".tif");
    EXPECT_TRUE(SamePixels(pic, upright));
  }
}

TEST(TiffReader, BilevelFilesWithAPrivateTagLoadInEveryCoding) {
  // libtiff reports the private tag (an eight-byte type in a classic TIFF) through its error
  // handler and reads on: the file is fine.
  TBitmap32 expected(24, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      // A chequerboard of blocks 3 wide and 2 high, starting with white: (0, 0) is white and (3,
      // 0) is black. Blocks of three pixels do not line up with bytes of eight, so a wrong bit
      // order changes the pattern.
      expected.Pixel(x, y) = (x / 3 + y / 2) % 2 ? Color32(0, 0, 0) : Color32(255, 255, 255);
    }
  }
  for (const char* coding : {"none", "packbits", "g3", "g4"}) {
    SCOPED_TRACE(coding);
    TBitmap32 pic;
    EXPECT_NO_THROW(pic = ReadFixture(std::string("bilevel_") + coding + ".tif"));
    EXPECT_TRUE(SamePixels(pic, expected));
  }
}

TEST(TiffReader, EverySampleDepthAndColourModel) {
  struct Case {
    const char* file;
    TBitmap32 expected;
    int tolerance;
  };
  // Files deeper than 8 bits are still compared with the 8-bit tables, since the reader delivers 8
  // bits per channel; their tolerance of 1 covers the rounding on the way down. Files of 8 bits or
  // fewer in grey or RGB without alpha must match exactly.
  const Case cases[] = {
      {"grey_1.tif", FixtureGrey(1), 0},
      {"grey_2.tif", FixtureGrey(2), 0},
      {"grey_4.tif", FixtureGrey(4), 0},
      {"grey_8.tif", FixtureGrey(8), 0},
      {"grey_12.tif", FixtureGrey(8), 1},
      {"grey_16.tif", FixtureGrey(8), 1},
      {"grey_32.tif", FixtureGrey(8), 1},
      {"grey_16f.tif", FixtureGrey(8), 1},
      {"grey_32f.tif", FixtureGrey(8), 1},
      {"grey_64f.tif", FixtureGrey(8), 1},
      {"white_1.tif", FixtureGrey(1), 0},
      {"white_8.tif", FixtureGrey(8), 0},
      {"rgb_8.tif", FixturePicture(8, false), 0},
      {"rgb_8_planar.tif", FixturePicture(8, false), 0},
      {"rgb_12.tif", FixturePicture(8, false), 1},
      {"rgb_12_tiled.tif", FixturePicture(8, false), 1},
      {"rgb_16.tif", FixturePicture(8, false), 1},
      {"rgb_16_lzw_predictor.tif", FixturePicture(8, false), 1},
      {"rgb_32.tif", FixturePicture(8, false), 1},
      {"rgb_16f.tif", FixturePicture(8, false), 1},
      {"rgb_32f.tif", FixturePicture(8, false), 1},
      {"rgb_32f_zip_predictor.tif", FixturePicture(8, false), 1},
      {"rgba_8.tif", FixturePicture(8, true), 1},
      {"rgba_16.tif", FixturePicture(8, true), 1},
      {"rgba_32f.tif", FixturePicture(8, true), 1},
      {"cmyk_8.tif", FixturePicture(8, false), 2},
      {"cmyk_8_planar.tif", FixturePicture(8, false), 2},
      {"cmyk_16.tif", FixturePicture(8, false), 1},
      // 8-bit Lab moves saturated colours at the edge of sRGB by several steps.
      {"cielab_8.tif", FixturePicture(8, false), 12},
      {"cielab_16.tif", FixturePicture(8, false), 1},
      {"icclab_8.tif", FixturePicture(8, false), 12},
      {"icclab_16.tif", FixturePicture(8, false), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TBitmap32 pic;
    ASSERT_NO_THROW(pic = ReadFixture(c.file));
    // Fully transparent pixels keep no colour worth comparing.
    for (int i = 0; i < 8; ++i) {
      // The mask clears the colour but keeps the alpha that was read, so the comparison still sees
      // it.
      if (AlphaOf(c.expected.Pixel(i % 4, i / 4)) == 0) pic.Pixel(i % 4, i / 4) &= 0xFF000000u;
    }
    TBitmap32 expected = c.expected;
    for (int i = 0; i < 8; ++i) {
      if (AlphaOf(expected.Pixel(i % 4, i / 4)) == 0) expected.Pixel(i % 4, i / 4) = 0;
    }
    EXPECT_TRUE(SamePixels(pic, expected, c.tolerance));
  }
}

TEST(TiffReader, YCbCrAndJpegCodingsThroughLibtiff) {
  // 32 x 32 pixels in four flat quadrants.
  const TColor32 quadrants[4] = {Color32(200, 50, 50), Color32(50, 200, 50),
                                 Color32(50, 50, 200), Color32(230, 230, 230)};
  struct Case {
    const char* file;
    int tolerance;
  };
  const Case cases[] = {
      {"ycbcr_11.tif", 2},    // no subsampling
      {"ycbcr_22.tif", 2},    // chroma in 2 x 2 blocks
      {"jpeg_ycbcr.tif", 4},  // new-style JPEG
      {"ojpeg.tif", 4},       // old-style JPEG
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TBitmap32 pic;
    ASSERT_NO_THROW(pic = ReadFixture(c.file));
    // The size is asserted because the loops below read pixels at fixed positions up to column and
    // row 27.
    ASSERT_EQ(pic.Width(), 32);
    ASSERT_EQ(pic.Height(), 32);
    TBitmap32 expected(32, 32);
    for (int q = 0; q < 4; ++q) {
      // The low bit of q picks the column and the high bit the row, so quadrant 2 starts at (0,
      // 16) and quadrant 3 at (16, 16).
      expected.FillRectS(q % 2 * 16, q / 2 * 16, q % 2 * 16 + 16, q / 2 * 16 + 16, quadrants[q]);
    }
    // Away from the edges, where the lossy codings blur.
    for (int q = 0; q < 4; ++q) {
      TBitmap32 inner(8, 8), want(8, 8);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // Takes the middle 8 x 8 pixels of each quadrant, leaving a margin of 4 on every side.
          // For q = 1 these are columns 20 to 27 and rows 4 to 11.
          inner.Pixel(x, y) = pic.Pixel(q % 2 * 16 + 4 + x, q / 2 * 16 + 4 + y);
          want.Pixel(x, y) = quadrants[q];
        }
      }
      EXPECT_TRUE(SamePixels(inner, want, c.tolerance)) << "quadrant " << q;
    }
  }
}

TEST(TiffReader, FilesCutInTheirPictureDataFail) {
  // The fixtures keep their picture data last: cut short, a read call fails.
  test::TempFolder folder;
  struct Case {
    const char* file;
    std::size_t cut;  // bytes cut off the end
  };
  const Case cases[] = {{"rgb_8.tif", 6},
                        {"rgb_16.tif", 6},
                        {"grey_12.tif", 6},
                        {"cmyk_16.tif", 6},
                        // libjpeg inside libtiff steps over a missing end of the stream
                        {"ojpeg.tif", 150}};
  for (const auto& [file, cut] : cases) {
    SCOPED_TRACE(file);
    std::ifstream in(kTiffData + file, std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), {}};
    // Guards the unsigned subtraction below, which would wrap around for a shorter file. A fixture
    // that cannot be opened reads as an empty string and stops here too.
    ASSERT_GT(whole.size(), cut);
    folder.Write("cut.tif", whole.substr(0, whole.size() - cut));
    TBitmap32 pic;
    try {
      ReadTiffFile(folder.File("cut.tif"), pic);
      // Recording a failure does not throw, so the handler below is not entered and the check
      // after it still runs.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(folder.File("cut.tif")), std::string::npos) << e.what();
    }
    // A failed read must not leave a half-decoded picture behind for the caller to use.
    EXPECT_TRUE(pic.Empty());
  }
}

// A 4 x 3 picture in 134 bytes whose tiles are 10498 x 29549: decoding one tile would take a
// gigabyte, so the file is refused before.
TEST(TiffReader, TilesFarLargerThanTheFileCanHoldAreRefused) {
  const std::string file =
      std::string(SHRINKWELL_TEST_DATA) + "/regress/tiff/tiles-far-larger-than-the-picture.tif";
  TBitmap32 pic;
  try {
    ReadTiffFile(file, pic);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // The wording is checked so that an error raised for some other reason, such as a missing
    // fixture, does not count as this refusal.
    EXPECT_NE(std::string(e.what()).find("cannot fit the file"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(pic.Empty());
}

}  // namespace
}  // namespace sw
