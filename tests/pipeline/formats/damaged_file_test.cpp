// Damaged and hostile files for every reader: each must end in an sw::Error that names
// the file and says what is wrong, never in a crash, a hang or a huge allocation.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "base/error.h"
#include "pipeline/formats/format_table.h"
#include "../reader_test_support.h"
#include "test_folder.h"

namespace sw {
namespace {

using test::Bytes;
using test::PutBE;
using test::PutLE;
using Reader = std::function<void(const std::string&, TBitmap32&)>;

Bytes ReadData(const std::string& relative) {
  // A file that cannot be opened gives empty bytes here, not an error.
  std::ifstream in(std::string(SHRINKWELL_TEST_DATA) + "/" + relative, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// Carries four rows of pixel data whatever the height says. Bmp24(20000, 20000) therefore claims
// 1.2 GB but holds only 60000 * 4 = 240000 bytes of pixels, and Bmp24(5, 3) has one row of 16
// bytes to spare.
Bytes Bmp24(std::int32_t width, std::int32_t height) {
  Bytes f = {'B', 'M'};
  const std::size_t pixels = static_cast<std::size_t>(((width * 3 + 3) & ~3)) * 4;
  PutLE(f, 54 + pixels, 4);
  PutLE(f, 0, 4);
  PutLE(f, 54, 4);
  PutLE(f, 40, 4);
  PutLE(f, static_cast<std::uint32_t>(width), 4);
  PutLE(f, static_cast<std::uint32_t>(height), 4);
  PutLE(f, 1, 2);
  PutLE(f, 24, 2);
  // These 24 zero bytes complete the 40-byte info header, so the pixels start at 14 + 40 = 54, as
  // written above.
  PutLE(f, 0, 4 * 6);
  f.resize(f.size() + pixels, 0x40);
  return f;
}

// Turns a 4 x 2 Bmp24 into an RLE8 file: its pixels are cut off, a grey palette of 256 entries is
// added, and the pixel offset becomes 54 + 1024 = 1078, stored as 0x36, 0x04. The codes in rle
// come last, so the file ends where they end.
Bytes Rle8Bmp(const Bytes& rle) {
  Bytes f = Bmp24(4, 2);
  f[28] = 8;  // bits per pixel
  f[30] = 1;  // BI_RLE8
  f.resize(54);
  for (int i = 0; i < 256; ++i) PutLE(f, i * 0x010101u, 4);
  f[10] = static_cast<std::uint8_t>((54 + 1024) & 255);
  f[11] = static_cast<std::uint8_t>((54 + 1024) >> 8);
  test::Append(f, rle);
  return f;
}

Bytes Png(int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  Bytes pixels(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call writes into a buffer
  // of that size.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  return out;
}

Bytes Tiff(const test::TempFolder& folder) {
  TIFF* tif = TIFFOpen(folder.File("base.tif").c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  Bytes row(48);
  for (int y = 0; y < 16; ++y) {
    for (int i = 0; i < 48; ++i) row[i] = static_cast<std::uint8_t>(i * y);
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  // Closing writes out the remaining data and the directory, so the file must not be read back
  // before this.
  TIFFClose(tif);
  const std::string text = folder.Read("base.tif");
  return Bytes(text.begin(), text.end());
}

// 8-bit RGB, 2 x 2, RLE rows given per channel.
Bytes Psd(std::uint32_t width, std::uint32_t height, const std::vector<Bytes>& rows) {
  // The fixed part is 26 bytes of header, 12 zero bytes and the 2-byte compression field. The
  // table of row lengths must come before the row data, and with three channels it needs 3 *
  // height entries: six for a height of 2.
  Bytes f = {'8', 'B', 'P', 'S'};
  PutBE(f, 1, 2);
  PutBE(f, 0, 6);
  PutBE(f, 3, 2);
  PutBE(f, height, 4);
  PutBE(f, width, 4);
  PutBE(f, 8, 2);
  PutBE(f, 3, 2);
  PutBE(f, 0, 12);  // colour mode data, resources, layers
  PutBE(f, 1, 2);   // RLE
  for (const Bytes& r : rows) PutBE(f, r.size(), 2);
  for (const Bytes& r : rows) test::Append(f, r);
  return f;
}

// Returns one row, which callers repeat six times: the count byte 1 means two literal bytes, 5 and
// 6, enough for a width of 2.
Bytes GoodPsdRows() {
  return Bytes{1, 5, 6};
}

// The size must not exceed that of b, since resize would then append zeros instead of cutting.
Bytes Truncated(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

// Works on its own copy, so one good file can serve many cases. The patch must fit inside b:
// std::copy neither grows the vector nor checks its end.
Bytes Patched(Bytes b, std::size_t at, const Bytes& with) {
  std::copy(with.begin(), with.end(), b.begin() + at);
  return b;
}

// Offset of the compressed-size field of the first channel that makes up the picture: the
// composite's (bitmap type 8) if there is one, otherwise a layer's (type 0).
std::size_t PictureChannel(const Bytes& psp) {
  const std::uint8_t sig[] = {'~', 'B', 'K', 0, 5, 0};
  for (int type : {8, 0}) {
    for (auto it = psp.begin();; ++it) {
      // The search restarts one byte after the previous hit; without the ++it it would find the
      // same block for ever.
      it = std::search(it, psp.end(), std::begin(sig), std::end(sig));
      if (it == psp.end()) break;
      const std::size_t at = static_cast<std::size_t>(it - psp.begin());
      // Skips 10 bytes of block header. The type is 12 bytes into what follows and the compressed
      // size 4 bytes into it, so the result lies 8 bytes before the byte tested.
      if (psp[at + 10 + 12] == type) return at + 10 + 4;
    }
  }
  // No real hit can give 0, since the smallest is 14, so callers can test for it.
  return 0;
}

struct Case {
  const char* file;  // the extension picks the reader
  Bytes bytes;
  const char* fault;  // part of the error text
};

// The reader that loading uses for that extension, from the format table.
Reader ReaderFor(const std::string& file) {
  const TPictureFormat* format = FormatByExtension(file.substr(file.rfind('.')));
  // Not an sw::Error, so the catch in the test cannot mistake a missing table row for a reader's
  // report.
  if (format == nullptr) throw std::logic_error("no format for " + file);
  return [format](const std::string& name, TBitmap32& picture) {
    format->readFile(name, picture, nullptr);
  };
}

TEST(DamagedFiles, EveryReaderReportsTheFileAndTheFault) {
  test::TempFolder folder;
  // In the cases below, offset 14 is the info header size, 18 the width and 28 the bit count. FB
  // FF FF FF at 18 is a width of -5.
  const Bytes bmp = Bmp24(4, 4);
  // The PNG width is at offset 16 and the header chunk's CRC at 29. Patching the width leaves the
  // CRC as it was, so those cases expect a damaged file, not a size error.
  const Bytes png = Png(16, 16);
  const Bytes tif = Tiff(folder);
  std::vector<Bytes> rows(6, GoodPsdRows());
  // The bad rows below all miss the width of 2: count 2 brings three literal bytes, 0xFD repeats a
  // byte four times, and count 0 brings just one byte.
  const Bytes psd = Psd(2, 2, rows);
  const Bytes pspRle = ReadData("psp/10_rle_comp.pspimage");
  const Bytes pspLz = ReadData("psp/1bit_lz77_v4.psp");
  // ReadData gives empty bytes for a missing file, and the patches below would then write outside
  // the vector.
  ASSERT_GT(pspRle.size(), 1000u);
  ASSERT_GT(pspLz.size(), 1000u);
  // Channel data starts 12 bytes after the compressed-size field.
  const std::size_t rleChannel = PictureChannel(pspRle);
  const std::size_t lzChannel = PictureChannel(pspLz);
  ASSERT_GT(rleChannel, 0u);
  ASSERT_GT(lzChannel, 0u);

  const std::vector<Case> cases = {
      {"empty.bmp", {}, "not a BMP file"},
      {"header.bmp", Truncated(bmp, 10), "file truncated"},
      {"info.bmp", Truncated(bmp, 30), "file truncated"},
      {"pixels.bmp", Truncated(bmp, 70), "file truncated"},
      {"zero.bmp", Bmp24(0, 4), "picture size 0 x 4 is not supported"},
      {"huge.bmp", Bmp24(100000, 100000), "is not supported"},
      {"claims.bmp", Bmp24(20000, 20000), "file truncated"},
      {"negative.bmp", Patched(bmp, 18, {0xFB, 0xFF, 0xFF, 0xFF}), "is not supported"},
      {"bits.bmp", Patched(bmp, 28, {7, 0}), "bad BMP bit count 7"},
      {"header_size.bmp", Patched(bmp, 14, {200, 0}), "wrong BMP header size"},
      {"rle_run_out.bmp", Rle8Bmp({4, 1, 0, 5, 1, 2}), "file truncated"},
      {"rle_no_end.bmp", Rle8Bmp({4, 1, 0, 0}), "file truncated"},
      {"png_renamed.bmp", png, "not a BMP file"},
      {"bmp_renamed.png", bmp, "not a PNG file"},
      {"signature.png", Truncated(png, 8), "file truncated"},
      {"ihdr.png", Truncated(png, 20), "file truncated"},
      {"idat.png", Truncated(png, png.size() - 30), "file truncated"},
      {"crc.png", Patched(png, 29, {0xDE, 0xAD}), "damaged PNG file"},
      {"zero.png", Patched(png, 16, {0, 0, 0, 0}), "damaged PNG file"},
      {"huge.png", Patched(png, 16, {0, 0, 0x80, 0}), "damaged PNG file"},
      {"truncated.tif", Truncated(tif, 40), "TIFF"},
      {"not.tif", png, "not a TIFF file"},
      {"huge.tif", Patched(tif, 0, {'I', 'I', 42, 0, 0, 0, 0, 0}), "TIFF"},
      {"empty.psd", {}, "not a PSD file"},
      {"header.psd", Truncated(psd, 20), "file truncated"},
      {"rows.psd", Truncated(psd, psd.size() - 4), "file truncated"},
      {"zero.psd", Psd(0, 2, rows), "picture size 0 x 2 is not supported"},
      {"huge.psd", Psd(0xFFFFFFFF, 0xFFFFFFFF, rows), "is not supported"},
      {"claims.psd", Psd(20000, 20000, rows), "file truncated"},
      {"rle_overrun.psd", Psd(2, 2, std::vector<Bytes>(6, Bytes{2, 5, 6, 7})), "damaged RLE data"},
      {"rle_repeat.psd", Psd(2, 2, std::vector<Bytes>(6, Bytes{0xFD, 5})), "damaged RLE data"},
      {"rle_short.psd", Psd(2, 2, std::vector<Bytes>(6, Bytes{0, 5})), "damaged RLE data"},
      {"psd_renamed.psp", psd, "not a PSP file"},
      {"signature.pspimage", Truncated(pspRle, 20), "not a PSP file"},
      {"attributes.pspimage", Truncated(pspRle, 50), "file truncated"},
      {"channels.pspimage", Truncated(pspRle, rleChannel + 100), "file truncated"},
      {"zero.pspimage", Patched(pspRle, 36 + 10 + 4, {0, 0, 0, 0}), "is not supported"},
      {"huge.pspimage", Patched(pspRle, 36 + 10 + 4, {0xFF, 0xFF, 0, 0}), "is not supported"},
      {"rle_run.pspimage",
       Patched(Patched(pspRle, rleChannel, {1, 0, 0, 0}), rleChannel + 12, {0x7F}),
       "damaged RLE data"},
      {"lz77.psp", Patched(pspLz, lzChannel + 12, {0xFF, 0xFF, 0xFF, 0xFF}), "damaged LZ77 data"},
  };
  // The name alone picks the reader here, not the content, so the renamed files do reach a reader
  // of another format.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder.File(c.file);
    folder.Write(c.file, test::AsString(c.bytes));
    TBitmap32 pic;
    try {
      ReaderFor(c.file)(path, pic);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      const std::string text = e.what();
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // text begins with the quoted path.
      EXPECT_EQ(text.rfind("\"" + path + "\": ", 0), 0u) << text;
      EXPECT_NE(text.find(c.fault), std::string::npos) << text;
    }
    // A reader that fails must leave the bitmap as it got it, here empty.
    EXPECT_TRUE(pic.Empty());
  }
}

// Every prefix of a valid file either still holds the whole picture or fails with an
// sw::Error; nothing else may come out. Files are named by their format's fuzz target.
TEST(DamagedFiles, EveryTruncationOfAValidFileFailsCleanly) {
  test::TempFolder folder;
  std::vector<Bytes> rows(6, GoodPsdRows());
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"bmp", Bmp24(5, 3)},
      {"png", Png(5, 3)},
      {"tiff", Tiff(folder)},
      {"psd", Psd(2, 2, rows)},
      {"psp", ReadData("psp/10_rle_comp.pspimage")},
      {"webp", ReadData("webp/marker.webp")},
      {"webp", ReadData("webp/anim.webp")},
      {"heif", ReadData("heif/marker.heic")},
      {"avif", ReadData("heif/alpha.avif")},
      {"gif", ReadData("gif/marker_interlaced.gif")}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const TPictureFormat* format = FormatByFuzzTarget(name);
    ASSERT_NE(format, nullptr);
    const auto reader = [format](const std::uint8_t* data, std::size_t size,
                                 const std::string& nameForErrors, TBitmap32& picture) {
      format->readMemory(data, size, nameForErrors, picture, nullptr);
    };
    TBitmap32 whole;
    reader(bytes.data(), bytes.size(), "whole", whole);
    ASSERT_FALSE(whole.Empty());
    int failures = 0;
    // The step grows with the size: 1 up to 64, then 2, then 3 from 128, and 101 at 6400. Short
    // prefixes, where the headers are, are tried one by one, while long files still need few
    // passes.
    for (std::size_t size = 0; size < bytes.size(); size += 1 + size / 64) {
      SCOPED_TRACE(size);
      // An exact copy, so a read past the end leaves the vector instead of landing in the rest of
      // the file. The first pass has size 0, where data() may be null.
      const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
      TBitmap32 pic;
      try {
        reader(part.data(), part.size(), "part", pic);
        // Success is allowed because a file can end in bytes the picture does not need: the 5 x 3
        // BMP has 118 bytes but its rows end at 102.
        EXPECT_EQ(pic.Width(), whole.Width());
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("\"part\": ", 0), 0u) << e.what();
        ++failures;
      }
    }
    // The empty prefix is among those tried, so at least one failure is due.
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
}  // namespace sw
