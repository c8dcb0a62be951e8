#include "pipeline/formats/tiff_reader.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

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

  bool Begin(TIFF* tif, char* message) {
    begun_ = TIFFRGBAImageBegin(&image_, tif, 0, message) != 0;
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
}

bool IsTiff(const std::uint8_t* data, std::size_t size) {
  const bool intel = size >= 4 && data[0] == 'I' && data[1] == 'I' && data[3] == 0 &&
                     (data[2] == 42 || data[2] == 43);
  const bool motorola = size >= 4 && data[0] == 'M' && data[1] == 'M' && data[2] == 0 &&
                        (data[3] == 42 || data[3] == 43);
  return intel || motorola;
}

using OptionsPtr = std::unique_ptr<TIFFOpenOptions, OptionsFree>;

// Per-file handlers: nothing is printed and the first error ends up in errors.
OptionsPtr MakeOptions(const std::string& name, TiffErrors& errors) {
  SilenceGlobalHandlers();
  OptionsPtr options(TIFFOpenOptionsAlloc());
  if (!options) ThrowFileError(name, "out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffErrorHandler, &errors);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffWarningHandler, &errors);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{1} << 30);
  return options;
}

void Decode(TIFF* tif, const std::string& name, std::uint64_t fileSize, const TiffErrors& errors,
            TBitmap32& target) {
  CheckTiffSize(name, tif, fileSize);
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) ThrowTiffError(name, errors, message);
  RgbaImage image;
  if (!image.Begin(tif, message)) ThrowTiffError(name, errors, message);
  TIFFRGBAImage& img = image.Get();
  CheckPictureSize(name, img.width, img.height);
  img.req_orientation = ORIENTATION_TOPLEFT;

  TBitmap32 pic;  // SetSize clears once; the filling constructor would clear twice
  pic.SetSize(static_cast<int>(img.width), static_cast<int>(img.height));
  if (!TIFFRGBAImageGet(&img, pic.Bits(), img.width, img.height) || !errors.first.empty()) {
    ThrowTiffError(name, errors, "cannot decode the picture");
  }
  // libtiff multiplies colours by alpha for associated and unassociated alpha alike.
  ConvertRaster(pic, img.alpha != 0);
  target = std::move(pic);
}

}  // namespace

void ReadTiffMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    TBitmap32& target) {
  if (!IsTiff(data, size)) ThrowFileError(nameForErrors, "not a TIFF file");
  TiffSource src{data, size, 0};
  TiffErrors errors;
  const OptionsPtr options = MakeOptions(nameForErrors, errors);
  std::unique_ptr<TIFF, TiffCloser> tif(
      TIFFClientOpenExt(nameForErrors.c_str(), "r", &src, TiffRead, TiffWrite, TiffSeek, TiffClose,
                        TiffSize, TiffMap, TiffUnmap, options.get()));
  if (!tif) ThrowTiffError(nameForErrors, errors, "cannot open");
  Decode(tif.get(), nameForErrors, size, errors, target);
}

// libtiff opens and maps the file itself: copying a large file into memory first costs
// about a tenth of the decoding time.
void ReadTiffFile(const std::string& fileName, TBitmap32& target) {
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
  Decode(tif.get(), fileName, fileSize, errors, target);
}

}  // namespace sw
