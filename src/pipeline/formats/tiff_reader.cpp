#include "pipeline/formats/tiff_reader.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "pipeline/formats/colour_models.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/reader_support.h"

namespace sw {
namespace {

// libtiff reads the file from memory through these callbacks.
struct TiffSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

struct TiffErrors {
  std::string first;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t count) {
  auto* src = static_cast<TiffSource*>(handle);
  if (count < 0) return -1;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count),
                                              src->pos < src->size ? src->size - src->pos : 0);
  if (n > 0) std::memcpy(buffer, src->data + src->pos, n);
  src->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* src = static_cast<TiffSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = src->pos;
  if (whence == SEEK_END) base = src->size;
  const std::uint64_t target = base + offset;
  if (target < base || target > (std::uint64_t{1} << 62)) return static_cast<toff_t>(-1);
  src->pos = static_cast<std::size_t>(target);
  return target;
}

int TiffClose(thandle_t) {
  return 0;
}
toff_t TiffSize(thandle_t handle) {
  return static_cast<TiffSource*>(handle)->size;
}

int TiffMap(thandle_t handle, void** base, toff_t* size) {
  auto* src = static_cast<TiffSource*>(handle);
  *base = const_cast<std::uint8_t*>(src->data);
  *size = src->size;
  return 1;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

// Keeps the first error of this file; returning 1 keeps libtiff from printing it.
int TiffErrorHandler(TIFF*, void* userData, const char*, const char* format, va_list args) {
  auto* errors = static_cast<TiffErrors*>(userData);
  if (errors->first.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    errors->first = text;
  }
  return 1;
}

int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

void SilenceGlobalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

class RgbaImage {
 public:
  RgbaImage() = default;
  ~RgbaImage() {
    if (begun_) TIFFRGBAImageEnd(&image_);
  }
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;

  // Stops at the first strip or tile that cannot be read.
  bool Begin(TIFF* tif, char* message) {
    begun_ = TIFFRGBAImageBegin(&image_, tif, 1, message) != 0;
    return begun_;
  }
  TIFFRGBAImage& Get() { return image_; }

 private:
  TIFFRGBAImage image_{};
  bool begun_ = false;
};

[[noreturn]] void ThrowTiffError(const std::string& name, const TiffErrors& errors,
                                 const std::string& fallback) {
  const std::string detail = errors.first.empty() ? fallback : errors.first;
  ThrowFileError(name, "damaged or unsupported TIFF file (" + detail + ")");
}

// libtiff delivers 0xAABBGGRR with colours multiplied by alpha; we want 0xAARRGGBB.
void ConvertRaster(TBitmap32& pic, bool premultiplied) {
  TColor32* p = pic.Bits();
  const std::size_t count = static_cast<std::size_t>(pic.Width()) * pic.Height();
  if (!premultiplied) {
    // Kept apart so that the compiler can vectorise the plain swap of red and blue.
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t v = p[i];
      p[i] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t v = p[i];
    const std::uint32_t a = v >> 24;
    std::uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
    if (a == 0) {
      r = g = b = 0;
    } else if (a != 255) {
      r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
    }
    p[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

void CheckTiffSize(const std::string& name, TIFF* tif, std::size_t fileSize) {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  CheckPictureSize(name, width, height);
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * samples * bits / 8;
  // Fax codings describe a blank line in a few bits; every other coding here (LZW,
  // Deflate, PackBits, JPEG) stays within a few thousand to one.
  const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                   compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
  CheckCompressionRatio(name, bytes, fileSize, fax ? 100000 : 4096);
  // A tile is decoded whole, however little of it lies on the picture: its bytes are held to
  // the same bound (a 134-byte file with a 4 x 3 picture asked for 10498 x 29549 tiles).
  std::uint32_t tileWidth = 0, tileLength = 0;
  if (TIFFIsTiled(tif) && TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) &&
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength)) {
    const std::uint64_t tileBytes =
        static_cast<std::uint64_t>(tileWidth) * tileLength * samples * bits / 8;
    CheckCompressionRatio(name, tileBytes, fileSize, fax ? 100000 : 4096);
  }
}

bool IsTiff(const std::uint8_t* data, std::size_t size) {
  const bool intel = size >= 4 && data[0] == 'I' && data[1] == 'I' && data[3] == 0 &&
                     (data[2] == 42 || data[2] == 43);
  const bool motorola = size >= 4 && data[0] == 'M' && data[1] == 'M' && data[2] == 0 &&
                        (data[3] == 42 || data[3] == 43);
  return intel || motorola;
}

using OptionsPtr = std::unique_ptr<TIFFOpenOptions, OptionsFree>;

// Per-file handlers: nothing is printed and the first message ends up in errors. libtiff
// reports much there that it then reads past (a private tag of an odd type, say): only a
// failing read call makes the file fail, and the message then tells why.
OptionsPtr MakeOptions(const std::string& name, TiffErrors& errors) {
  SilenceGlobalHandlers();
  OptionsPtr options(TIFFOpenOptionsAlloc());
  if (!options) ThrowFileError(name, "out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffErrorHandler, &errors);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffWarningHandler, &errors);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{1} << 30);
  return options;
}

// What the samples of a file are: enough to pick a decoder and to convert them.
struct TiffLayout {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  std::uint16_t compression = COMPRESSION_NONE, inkset = INKSET_CMYK, orientation = 1;
  std::uint16_t alphaType = EXTRASAMPLE_UNSPECIFIED;  // of the first extra sample
};

TiffLayout ReadLayout(TIFF* tif) {
  TiffLayout l;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &l.inkset);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
    l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  std::uint16_t extraCount = 0;
  const std::uint16_t* extraTypes = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 &&
      extraTypes != nullptr) {
    l.alphaType = extraTypes[0];
  }
  return l;
}

// Colour samples per pixel of the models our own conversion knows; 0 for the others.
int ColourSamples(const TiffLayout& l) {
  switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
      return 1;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      return 3;
    case PHOTOMETRIC_SEPARATED:
      return l.inkset == INKSET_CMYK ? 4 : 0;
    default:
      return 0;
  }
}

// TIFFRGBAImage handles 1- to 16-bit unsigned grey, palette and RGB samples, YCbCr, JPEG
// and old-style JPEG and the log-luminance codings; our own conversion takes the depths
// and sample formats it refuses, CMYK at every depth and the Lab models (which it shows
// off-colour). JPEG-compressed CMYK is ours too: libtiff's JPEG codec hands its samples
// over as stored (0 = no ink, like every TIFF), so that the ink can be kept.
bool NeedsOwnConversion(const TiffLayout& l) {
  if (l.compression == COMPRESSION_OJPEG) return false;
  if (l.compression == COMPRESSION_JPEG) {
    return l.photometric == PHOTOMETRIC_SEPARATED && ColourSamples(l) == 4 && l.bits == 8 &&
           l.format == SAMPLEFORMAT_UINT;
  }
  if (ColourSamples(l) == 0) return false;
  if (l.photometric == PHOTOMETRIC_SEPARATED || l.photometric == PHOTOMETRIC_CIELAB ||
      l.photometric == PHOTOMETRIC_ICCLAB) {
    return true;
  }
  const bool libtiffDepth = l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 ||
                            l.bits == 16;
  return !libtiffDepth || l.format != SAMPLEFORMAT_UINT;
}

// Ink amounts 0..1 to a colour: (1 - ink) x (1 - black), without colour management.
TColor32 CmykToRgb(double c, double m, double y, double k, std::uint8_t alpha) {
  const auto channel = [k](double ink) {
    return static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - ink) * (1.0 - k)));
  };
  return Color32(channel(c), channel(m), channel(y), alpha);
}

// One sample at index i of a row, for every depth and sample format the conversion takes.
// libtiff has put 16-, 24-, 32- and 64-bit samples into the machine's byte order; other
// depths stay packed from the most significant bit on.
class SampleReader {
 public:
  explicit SampleReader(const TiffLayout& l) : bits_(l.bits), format_(l.format) {}

  std::uint64_t Raw(const std::uint8_t* row, std::size_t i) const {
    switch (bits_) {
      case 8:
        return row[i];
      case 16:
        return Load<std::uint16_t>(row + 2 * i);
      case 32:
        return Load<std::uint32_t>(row + 4 * i);
      case 64:
        return Load<std::uint64_t>(row + 8 * i);
      case 24: {
        const std::uint8_t* p = row + 3 * i;
        return kLittleEndian ? (p[0] | p[1] << 8 | p[2] << 16) : (p[0] << 16 | p[1] << 8 | p[2]);
      }
      default: {
        std::uint64_t value = 0;
        std::size_t bit = i * bits_;
        for (int n = 0; n < bits_; ++n, ++bit) {
          value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
        }
        return value;
      }
    }
  }

  // Signed samples as they are; others as read.
  double Signed(const std::uint8_t* row, std::size_t i) const {
    const std::uint64_t raw = Raw(row, i);
    const std::uint64_t sign = std::uint64_t{1} << (bits_ - 1);
    return raw & sign ? static_cast<double>(raw) - 2.0 * static_cast<double>(sign)
                      : static_cast<double>(raw);
  }

  // The sample scaled to 0..1: unsigned over its range, signed over its positive range,
  // floating point as it is.
  double Unit(const std::uint8_t* row, std::size_t i) const {
    if (format_ == SAMPLEFORMAT_IEEEFP) {
      const std::uint8_t* p = row + i * (bits_ / 8);
      if (bits_ == 16) return HalfToDouble(Load<std::uint16_t>(p));
      if (bits_ == 32) return Load<float>(p);
      return Load<double>(p);
    }
    if (format_ == SAMPLEFORMAT_INT) {
      const double top = static_cast<double>((std::uint64_t{1} << (bits_ - 1)) - 1);
      return std::max(0.0, Signed(row, i)) / top;
    }
    const double top =
        bits_ == 64 ? 18446744073709551615.0 : static_cast<double>((std::uint64_t{1} << bits_) - 1);
    return static_cast<double>(Raw(row, i)) / top;
  }

  int Bits() const { return bits_; }

 private:
  static constexpr bool kLittleEndian = std::endian::native == std::endian::little;

  template <typename T>
  static T Load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }

  static double HalfToDouble(std::uint16_t h) {
    const int exponent = (h >> 10) & 0x1F;
    const double mantissa = h & 0x3FF;
    double v = exponent == 0    ? std::ldexp(mantissa, -24)
               : exponent == 31 ? (mantissa == 0 ? INFINITY : NAN)
                                : std::ldexp(mantissa + 1024.0, exponent - 25);
    return (h & 0x8000) ? -v : v;
  }

  int bits_;
  std::uint16_t format_;
};

std::uint8_t UnitToByte(double v) {
  if (!(v > 0.0)) return 0;  // NaN too
  if (v >= 1.0) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0));
}

// Converts rows of samples into pixels. planes[p] points at the row of plane p (one plane
// for interleaved samples).
class RowConverter {
 public:
  RowConverter(TIFF* tif, const TiffLayout& l, const std::string& name)
      : l_(l), reader_(l), colours_(ColourSamples(l)) {
    const bool formatOk =
        (l.format == SAMPLEFORMAT_UINT || l.format == SAMPLEFORMAT_INT)
            ? (l.bits >= 1 && l.bits <= 32) || l.bits == 64
            : l.format == SAMPLEFORMAT_IEEEFP && (l.bits == 16 || l.bits == 32 || l.bits == 64);
    if (!formatOk || colours_ == 0 || l.samples < colours_) {
      ThrowFileError(name, "unsupported TIFF sample layout (" + std::to_string(l.samples) +
                               " samples of " + std::to_string(l.bits) + " bits)");
    }
    alpha_ = l.samples > colours_ && (l.alphaType == EXTRASAMPLE_ASSOCALPHA ||
                                      l.alphaType == EXTRASAMPLE_UNASSALPHA);
    premultiplied_ = alpha_ && l.alphaType == EXTRASAMPLE_ASSOCALPHA;
    if (l.photometric == PHOTOMETRIC_PALETTE) {
      std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (l.bits > 16 || l.format != SAMPLEFORMAT_UINT ||
          !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
        ThrowFileError(name, "damaged or unsupported TIFF file (no usable colour map)");
      }
      palette_.resize(std::size_t{1} << l.bits);
      for (std::size_t i = 0; i < palette_.size(); ++i) {
        palette_[i] = Color32(static_cast<std::uint8_t>(r[i] >> 8),
                              static_cast<std::uint8_t>(g[i] >> 8),
                              static_cast<std::uint8_t>(b[i] >> 8));
      }
    }
    if ((l.photometric == PHOTOMETRIC_CIELAB || l.photometric == PHOTOMETRIC_ICCLAB) &&
        !(l.bits == 8 || l.bits == 16)) {
      ThrowFileError(name, "unsupported TIFF Lab depth " + std::to_string(l.bits));
    }
  }

  // ink, when not null, receives the CMYK samples of a separated picture as InkWords.
  void Convert(const std::uint8_t* const* planes, TColor32* out, TColor32* ink) const {
    for (std::uint32_t x = 0; x < l_.width; ++x) out[x] = Pixel(planes, x);
    if (ink == nullptr) return;
    for (std::uint32_t x = 0; x < l_.width; ++x) {
      ink[x] = InkWord(UnitToByte(Unit(planes, x, 0)), UnitToByte(Unit(planes, x, 1)),
                       UnitToByte(Unit(planes, x, 2)), UnitToByte(Unit(planes, x, 3)));
    }
  }

 private:
  // Sample s of pixel x.
  double Unit(const std::uint8_t* const* planes, std::uint32_t x, int s) const {
    return l_.planar == PLANARCONFIG_SEPARATE
               ? reader_.Unit(planes[s], x)
               : reader_.Unit(planes[0], static_cast<std::size_t>(x) * l_.samples + s);
  }
  std::uint64_t Raw(const std::uint8_t* const* planes, std::uint32_t x, int s) const {
    return l_.planar == PLANARCONFIG_SEPARATE
               ? reader_.Raw(planes[s], x)
               : reader_.Raw(planes[0], static_cast<std::size_t>(x) * l_.samples + s);
  }

  TColor32 Pixel(const std::uint8_t* const* planes, std::uint32_t x) const {
    const double a = alpha_ ? std::clamp(Unit(planes, x, colours_), 0.0, 1.0) : 1.0;
    const std::uint8_t alpha = UnitToByte(a);
    // Colours stored multiplied by alpha are divided out again.
    const double scale = premultiplied_ ? (a > 0.0 ? 1.0 / a : 0.0) : 1.0;
    const auto c = [&](int s) { return UnitToByte(Unit(planes, x, s) * scale); };
    switch (l_.photometric) {
      case PHOTOMETRIC_MINISWHITE: {
        const std::uint8_t v = UnitToByte((1.0 - Unit(planes, x, 0)) * scale);
        return Color32(v, v, v, alpha);
      }
      case PHOTOMETRIC_MINISBLACK: {
        const std::uint8_t v = c(0);
        return Color32(v, v, v, alpha);
      }
      case PHOTOMETRIC_PALETTE: {
        const TColor32 p = palette_[std::min<std::uint64_t>(Raw(planes, x, 0), palette_.size() - 1)];
        return (p & 0x00FFFFFFu) | (TColor32{alpha} << 24);
      }
      case PHOTOMETRIC_RGB:
        return Color32(c(0), c(1), c(2), alpha);
      case PHOTOMETRIC_SEPARATED:
        return CmykToRgb(Unit(planes, x, 0), Unit(planes, x, 1), Unit(planes, x, 2),
                         Unit(planes, x, 3), alpha);
      default:
        return Lab(planes, x, alpha);
    }
  }

  // CIELab keeps a and b as signed numbers, ICCLab shifted by half the range; 16-bit
  // files hold a and b in 1/256 units.
  TColor32 Lab(const std::uint8_t* const* planes, std::uint32_t x, std::uint8_t alpha) const {
    const double top = l_.bits == 8 ? 255.0 : 65535.0;
    const double unit = l_.bits == 8 ? 1.0 : 256.0;
    const double L = static_cast<double>(Raw(planes, x, 0)) * 100.0 / top;
    double a = 0, b = 0;
    if (l_.photometric == PHOTOMETRIC_CIELAB) {
      const SampleReader& r = reader_;
      const bool separate = l_.planar == PLANARCONFIG_SEPARATE;
      const std::size_t base = separate ? x : static_cast<std::size_t>(x) * l_.samples;
      a = r.Signed(planes[separate ? 1 : 0], base + (separate ? 0 : 1)) / unit;
      b = r.Signed(planes[separate ? 2 : 0], base + (separate ? 0 : 2)) / unit;
    } else {
      const double half = (top + 1) / 2;
      a = (static_cast<double>(Raw(planes, x, 1)) - half) / unit;
      b = (static_cast<double>(Raw(planes, x, 2)) - half) / unit;
    }
    return LabToSrgb(L, a, b, alpha);
  }

  TiffLayout l_;
  SampleReader reader_;
  int colours_;
  bool alpha_ = false;
  bool premultiplied_ = false;
  std::vector<TColor32> palette_;
};

// Decodes strips or tiles band by band (a band is one strip, or one row of tiles) and hands
// every row to the converter; any read call that fails ends with the file's error. ink, when
// not null, receives the samples of a CMYK picture.
void DecodeOwn(TIFF* tif, const TiffLayout& l, const std::string& name, const TiffErrors& errors,
               TBitmap32& pic, TBitmap32* ink) {
  const RowConverter convert(tif, l, name);
  const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
  const int planes = separate ? l.samples : 1;
  const std::uint64_t perRowSamples = separate ? 1 : l.samples;
  const std::size_t rowBytes =
      static_cast<std::size_t>((std::uint64_t{l.width} * perRowSamples * l.bits + 7) / 8);
  std::uint32_t bandHeight = 0, tileWidth = 0;
  const bool tiled = TIFFIsTiled(tif) != 0;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandHeight);
    if (tileWidth == 0 || bandHeight == 0) ThrowTiffError(name, errors, "bad tile size");
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandHeight);
  }
  bandHeight = std::clamp<std::uint32_t>(bandHeight, 1, l.height);
  std::vector<std::vector<std::uint8_t>> band(
      planes, std::vector<std::uint8_t>(rowBytes * bandHeight));
  // Tiles are read whole into chunk, then their rows copied into the band.
  const tmsize_t chunkSize = tiled ? TIFFTileSize(tif) : 0;
  if (tiled && chunkSize <= 0) ThrowTiffError(name, errors, "bad tile size");
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunkSize));
  const std::size_t tileRowBytes =
      tiled ? static_cast<std::size_t>((std::uint64_t{tileWidth} * perRowSamples * l.bits + 7) / 8)
            : 0;

  std::vector<const std::uint8_t*> rowPlanes(planes);
  for (std::uint32_t top = 0; top < l.height; top += bandHeight) {
    const std::uint32_t rows = std::min(bandHeight, l.height - top);
    for (int p = 0; p < planes; ++p) {
      if (!tiled) {
        const std::uint32_t strip = TIFFComputeStrip(tif, top, static_cast<std::uint16_t>(p));
        const tmsize_t got = TIFFReadEncodedStrip(tif, strip, band[p].data(),
                                                  static_cast<tmsize_t>(rowBytes * rows));
        if (got < static_cast<tmsize_t>(rowBytes * rows)) {
          ThrowTiffError(name, errors, "cannot read strip " + std::to_string(strip));
        }
        continue;
      }
      for (std::uint32_t left = 0; left < l.width; left += tileWidth) {
        const std::uint32_t tile =
            TIFFComputeTile(tif, left, top, 0, static_cast<std::uint16_t>(p));
        if (TIFFReadEncodedTile(tif, tile, chunk.data(), chunkSize) < 0) {
          ThrowTiffError(name, errors, "cannot read tile " + std::to_string(tile));
        }
        // Tile widths are multiples of 16, so every tile starts on a byte.
        const std::size_t offset =
            static_cast<std::size_t>((std::uint64_t{left} * perRowSamples * l.bits) / 8);
        const std::size_t length = std::min(tileRowBytes, rowBytes - offset);
        for (std::uint32_t y = 0; y < rows; ++y) {
          std::memcpy(band[p].data() + y * rowBytes + offset, chunk.data() + y * tileRowBytes,
                      length);
        }
      }
    }
    for (std::uint32_t y = 0; y < rows; ++y) {
      for (int p = 0; p < planes; ++p) rowPlanes[p] = band[p].data() + y * rowBytes;
      const int row = static_cast<int>(top + y);
      convert.Convert(rowPlanes.data(), pic.ScanLine(row), ink != nullptr ? ink->ScanLine(row) : nullptr);
    }
  }
}

void DecodeWithLibtiff(TIFF* tif, const std::string& name, const TiffErrors& errors,
                       TBitmap32& pic) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) ThrowTiffError(name, errors, message);
  RgbaImage image;
  if (!image.Begin(tif, message)) ThrowTiffError(name, errors, message);
  TIFFRGBAImage& img = image.Get();
  CheckPictureSize(name, img.width, img.height);
  // Rows as stored: the Orientation tag is applied afterwards, all eight values alike.
  img.orientation = ORIENTATION_TOPLEFT;
  img.req_orientation = ORIENTATION_TOPLEFT;
  if (!TIFFRGBAImageGet(&img, pic.Bits(), img.width, img.height)) {
    ThrowTiffError(name, errors, "cannot decode the picture");
  }
  // libtiff multiplies colours by alpha for associated and unassociated alpha alike.
  ConvertRaster(pic, img.alpha != 0);
}

void Decode(TIFF* tif, const std::string& name, std::uint64_t fileSize, const TiffErrors& errors,
            TBitmap32& target, TEmbeddedData* embedded) {
  CheckTiffSize(name, tif, fileSize);
  const TiffLayout layout = ReadLayout(tif);
  TBitmap32 pic;
  pic.SetSizeForOverwrite(static_cast<int>(layout.width), static_cast<int>(layout.height));
  TBitmap32 ink;
  if (NeedsOwnConversion(layout)) {
    const bool keepInk = embedded != nullptr && embedded->wantInk &&
                         layout.photometric == PHOTOMETRIC_SEPARATED;
    if (keepInk) ink.SetSizeForOverwrite(pic.Width(), pic.Height());
    DecodeOwn(tif, layout, name, errors, pic, keepInk ? &ink : nullptr);
  } else {
    DecodeWithLibtiff(tif, name, errors, pic);
  }
  ApplyOrientation(pic, layout.orientation);
  if (!ink.Empty()) {
    ApplyOrientation(ink, layout.orientation);
    embedded->ink = std::move(ink);
  }
  target = std::move(pic);
}

}  // namespace

void ReadTiffMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    TBitmap32& target, TEmbeddedData* embedded) {
  if (!IsTiff(data, size)) ThrowFileError(nameForErrors, "not a TIFF file");
  TiffSource src{data, size, 0};
  TiffErrors errors;
  const OptionsPtr options = MakeOptions(nameForErrors, errors);
  std::unique_ptr<TIFF, TiffCloser> tif(
      TIFFClientOpenExt(nameForErrors.c_str(), "r", &src, TiffRead, TiffWrite, TiffSeek, TiffClose,
                        TiffSize, TiffMap, TiffUnmap, options.get()));
  if (!tif) ThrowTiffError(nameForErrors, errors, "cannot open");
  Decode(tif.get(), nameForErrors, size, errors, target, embedded);
}

// libtiff opens and maps the file itself: copying a large file into memory first costs
// about a tenth of the decoding time.
void ReadTiffFile(const std::string& fileName, TBitmap32& target, TEmbeddedData* embedded) {
  std::string fault;
  int fd = OpenRegularFile(fileName, fault);
  if (fd < 0) ThrowFileError(fileName, fault);
  // Owns the descriptor until libtiff takes it over (TIFFClose closes it).
  struct Owner {
    int& fd;
    ~Owner() {
      if (fd >= 0) ::close(fd);
    }
  } owner{fd};
  std::uint8_t magic[4] = {};
  const auto got = ::pread(fd, magic, sizeof magic, 0);
  if (got < 0 || !IsTiff(magic, static_cast<std::size_t>(got))) {
    ThrowFileError(fileName, "not a TIFF file");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowFileError(fileName, "cannot read file");
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  TiffErrors errors;
  const OptionsPtr options = MakeOptions(fileName, errors);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFFdOpenExt(fd, fileName.c_str(), "r", options.get()));
  if (!tif) ThrowTiffError(fileName, errors, "cannot open");
  fd = -1;
  Decode(tif.get(), fileName, fileSize, errors, target, embedded);
}

}  // namespace sw
