/*
 * Decodes a PNG held in memory into 32-bit BGRA through libpng. ReadPngMemory checks the
 * signature, lets ReadPngHeader set up the conversion, checks size and compression ratio before it
 * allocates the picture, and then has ReadPngRows fill it. All steps share one PngContext, which
 * carries the input position, the jump target and the error text. libpng errors come back as a
 * false return and become exceptions only in ReadPngMemory, outside the libpng calls.
 */
#include "pipeline/formats/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pipeline/formats/reader_support.h"

namespace sw {
namespace {

// libpng reports errors by longjmp. The jump lands only in the two functions below, which
// hold no object with a destructor, so no C++ frame is ever skipped.
struct PngContext {
  // Set anew by each function that calls setjmp; it is valid only until that function returns.
  std::jmp_buf jump;
  char message[256];
  const std::uint8_t* data;
  std::size_t size;
  // Stays at or below size, so size - pos cannot wrap.
  std::size_t pos;
};

struct PngInfo {
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int colorType;
  // Bytes per row as stored in the file, before any conversion; outputRowBytes is the size after
  // it.
  std::size_t sourceRowBytes;
  std::size_t outputRowBytes;
};

// libpng requires that this does not return. The text is copied first, cut to 255 characters if
// longer.
extern "C" void PngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", message);
  std::longjmp(context->jump, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp) {}

extern "C" void PngRead(png_structp png, png_bytep out, std::size_t count) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (count > context->size - context->pos) png_error(png, "file truncated");
  std::memcpy(out, context->data + context->pos, count);
  context->pos += count;
}

// Reads the header and sets up the conversion to 8-bit BGRA; false after a libpng error.
bool ReadPngHeader(PngContext& context, png_structp png, png_infop info, PngInfo& out) {
  if (setjmp(context.jump)) return false;
  png_set_read_fn(png, &context, PngRead);
  // Must precede png_read_info, so that oversized sides and chunks over 16 MiB already fail while
  // the header is read.
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_malloc_max(png, 16u << 20);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  out.colorType = png_get_color_type(png, info);
  // Taken before png_read_update_info, which changes the row size to that of the converted
  // picture.
  out.sourceRowBytes = png_get_rowbytes(png, info);

  png_set_expand(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_scale_16(png);
  if (!(out.colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  // Gives pictures without alpha an opaque fourth byte; those with alpha keep their own.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Makes the conversions above take effect, so it has to follow them all.
  png_read_update_info(png, info);
  out.outputRowBytes = png_get_rowbytes(png, info);
  return true;
}

// Chunks after the pixels are not read: damage there must not cost the picture.
bool ReadPngRows(PngContext& context, png_structp png, png_bytepp rows) {
  if (setjmp(context.jump)) return false;
  png_read_image(png, rows);
  return true;
}

// Frees the libpng structures on every way out, exceptions included. The context must outlive it,
// as libpng keeps a pointer to it.
class PngReadStruct {
 public:
  explicit PngReadStruct(PngContext& context) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngReadStruct() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  PngReadStruct(const PngReadStruct&) = delete;
  PngReadStruct& operator=(const PngReadStruct&) = delete;

  png_structp Png() const { return png_; }
  png_infop Info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

[[noreturn]] void ThrowPngError(const std::string& name, const PngContext& context) {
  const std::string message = context.message;
  // Matches the text that PngRead raises; the two strings must stay the same.
  if (message == "file truncated") ThrowFileError(name, message);
  ThrowFileError(name, "damaged PNG file (" + message + ")");
}

}  // namespace

void ReadPngMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) ThrowFileError(nameForErrors, "not a PNG file");
  PngContext context{};
  context.data = data;
  context.size = size;
  PngReadStruct reader(context);
  if (!reader.Png() || !reader.Info()) ThrowFileError(nameForErrors, "out of memory");

  PngInfo info{};
  if (!ReadPngHeader(context, reader.Png(), reader.Info(), info)) {
    ThrowPngError(nameForErrors, context);
  }
  // Runs before the allocation. The ratio check below adds one byte per row for PNG's filter type:
  // 100 x 100 in 8-bit RGB inflates to 301 * 100 = 30100 bytes.
  CheckPictureSize(nameForErrors, info.width, info.height);
  // Deflate cannot shrink data by more than about 1032:1.
  CheckCompressionRatio(nameForErrors,
                        static_cast<std::uint64_t>(info.sourceRowBytes + 1) * info.height,
                        size - context.pos, 1032);
  TBitmap32 pic;  // SetSize clears once; the filling constructor would clear twice
  pic.SetSize(static_cast<int>(info.width), static_cast<int>(info.height));
  // libpng writes outputRowBytes into each row, so any other size would not fit the scan lines.
  if (info.outputRowBytes != static_cast<std::size_t>(pic.Width()) * 4) {
    ThrowFileError(nameForErrors, "unsupported PNG layout");
  }
  std::vector<png_bytep> rows(pic.Height());
  for (int y = 0; y < pic.Height(); ++y) rows[y] = reinterpret_cast<png_bytep>(pic.ScanLine(y));
  if (!ReadPngRows(context, reader.Png(), rows.data())) {
    ThrowPngError(nameForErrors, context);
  }
  // Comes last, so a failure above leaves target untouched.
  target = std::move(pic);
}

void ReadPngFile(const std::string& fileName, TBitmap32& target) {
  const TFileBytes bytes = ReadFileBytes(fileName);
  ReadPngMemory(bytes.data(), bytes.size(), fileName, target);
}

}  // namespace sw
