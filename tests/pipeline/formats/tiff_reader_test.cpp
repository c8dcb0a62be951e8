#include "pipeline/formats/tiff_reader.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include "pipeline/error.h"
#include "../reader_test_support.h"
#include "test_folder.h"

namespace sw {
namespace {

using test::Bytes;
using test::SamePixels;

struct TiffSpec {
  int width = 20;
  int height = 17;
  int samples = 3;
  int bits = 8;
  int photometric = PHOTOMETRIC_RGB;
  int compression = COMPRESSION_NONE;
  int extraSample = -1;  // EXTRASAMPLE_* for a fourth (or second) sample
  bool tiled = false;
  bool inkset = false;
};

// Sample s of pixel (x, y) as an 8-bit value; 16-bit files store it as v * 257.
std::uint8_t SampleValue(int x, int y, int s) {
  return static_cast<std::uint8_t>((x * 12 + y * 5 + s * 70) & 0xFF);
}

// Writes the file with libtiff itself.
void WriteTiff(const std::string& path, const TiffSpec& s) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (s.inkset) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
  if (s.extraSample >= 0) {
    const std::uint16_t extra = static_cast<std::uint16_t>(s.extraSample);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (s.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 100);
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    std::vector<std::uint16_t> r(256), g(256), b(256);
    for (int i = 0; i < 256; ++i) {
      r[i] = static_cast<std::uint16_t>(i * 257);
      g[i] = static_cast<std::uint16_t>((255 - i) * 257);
      b[i] = static_cast<std::uint16_t>(((i * 3) & 255) * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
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
          for (int x = 0; x < 16; ++x) fill(&tile[(y * 16 + x) * pixelBytes], tx + x, ty + y);
        }
        TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
      }
    }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    std::vector<std::uint8_t> row(s.width * pixelBytes);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) fill(&row[x * pixelBytes], x, y);
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  }
  TIFFClose(tif);
}

// What the reader should return for the samples written above.
TColor32 Expected(const TiffSpec& s, int x, int y) {
  const auto v = [&](int c) { return SampleValue(x, y, c); };
  switch (s.photometric) {
    case PHOTOMETRIC_MINISBLACK:
      return Color32(v(0), v(0), v(0), s.samples == 2 ? v(1) : 255);
    case PHOTOMETRIC_PALETTE:
      return Color32(v(0), static_cast<std::uint8_t>(255 - v(0)),
                     static_cast<std::uint8_t>((v(0) * 3) & 255));
    case PHOTOMETRIC_SEPARATED: {
      const int k = 255 - v(3);
      return Color32(static_cast<std::uint8_t>(k * (255 - v(0)) / 255),
                     static_cast<std::uint8_t>(k * (255 - v(1)) / 255),
                     static_cast<std::uint8_t>(k * (255 - v(2)) / 255));
    }
    default:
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
      const int tolerance = alpha == 0 ? 255 : 255 / alpha + 1;
      for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((e >> shift) & 255);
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
  TiffSpec jpeg;
  jpeg.compression = COMPRESSION_JPEG;
  cases.push_back({"rgb jpeg", jpeg, 24});
  TiffSpec grey;
  grey.samples = 1;
  grey.photometric = PHOTOMETRIC_MINISBLACK;
  cases.push_back({"grey 8", grey, 0});
  grey.bits = 16;
  grey.compression = COMPRESSION_LZW;
  cases.push_back({"grey 16", grey, 0});
  TiffSpec rgb16;
  rgb16.bits = 16;
  rgb16.compression = COMPRESSION_ADOBE_DEFLATE;
  cases.push_back({"rgb 16", rgb16, 0});
  TiffSpec palette;
  palette.samples = 1;
  palette.photometric = PHOTOMETRIC_PALETTE;
  palette.compression = COMPRESSION_PACKBITS;
  cases.push_back({"palette", palette, 0});
  TiffSpec cmyk;
  cmyk.samples = 4;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  cmyk.inkset = true;
  cases.push_back({"cmyk", cmyk, 1});

  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
  EXPECT_TRUE(SamePixels(fromMemory, ExpectedPicture(s)));
  EXPECT_TRUE(SamePixels(fromFile, fromMemory));
}

}  // namespace
}  // namespace sw
