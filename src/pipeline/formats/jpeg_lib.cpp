#include "pipeline/formats/jpeg_lib.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace sw::jpeg {
namespace {

// TBitmap32 keeps 0xAARRGGBB words, so the byte order in memory depends on the machine.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr J_COLOR_SPACE kPixelSpace = kLittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
constexpr J_COLOR_SPACE kPaddedSpace = kLittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// libjpeg's scanline calls take several rows at once; 16 covers the tallest MCU row.
constexpr int kRowBatch = 16;

struct TErrorTrap {
  jpeg_error_mgr mgr;  // first: libjpeg hands our callbacks a pointer to it
  std::jmp_buf jump;
  int code;
  char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOnError(j_common_ptr cinfo) {
  auto* trap = reinterpret_cast<TErrorTrap*>(cinfo->err);
  trap->code = trap->mgr.msg_code;
  (*trap->mgr.format_message)(cinfo, trap->text);
  std::longjmp(trap->jump, 1);
}

// Data that ends early or breaks the entropy coding: libjpeg steps over it with a warning
// and paints the rest grey, but a picture with a hole in it is no result.
bool IsDamagedData(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:        // premature end of the file
    case JWRN_HIT_MARKER:      // premature end of a data segment
    case JWRN_MUST_RESYNC:     // marker where a restart marker belongs
    case JWRN_HUFF_BAD_CODE:   // invalid Huffman code
    case JWRN_ARITH_BAD_CODE:  // invalid arithmetic code
      return true;
    default:
      return false;
  }
}

// Other warnings (stray bytes between segments, odd progressions) are counted, never
// printed; damaged data ends decoding like an error.
void CountWarning(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ++cinfo->err->num_warnings;
  if (IsDamagedData(cinfo->err->msg_code)) JumpOnError(cinfo);
}

void PrintNothing(j_common_ptr) {}

void InitTrap(TErrorTrap& trap) {
  jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = JumpOnError;
  trap.mgr.emit_message = CountWarning;
  trap.mgr.output_message = PrintNothing;
  trap.code = 0;
  trap.text[0] = '\0';
}

// The only place that sets the jump target. fn runs libjpeg calls and plain arithmetic
// only, so a jump out of it skips no destructor; this frame holds nothing to destroy.
template <typename Fn>
[[gnu::noinline]] bool Guarded(TErrorTrap& trap, const Fn& fn) {
  if (setjmp(trap.jump) != 0) return false;
  fn();
  return true;
}

TFault FaultOf(TFault::Stage stage, const TErrorTrap& trap) {
  return TFault{stage, trap.code, trap.text};
}

}  // namespace

std::string PlainFault(const TFault& fault) {
  if (fault.stage == TFault::Stage::kNone || fault.code == -1) return {};
  if (fault.code == -2) return "The file ends before the picture does.";
  switch (fault.code) {
    case JERR_INPUT_EMPTY:
      return "The file is empty.";
    case JERR_NO_SOI:
      return "The file is not a JPEG picture (it does not start the way a JPEG file does).";
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
      return "The file ends before the picture does: it was cut off, perhaps by a copy or "
             "download that did not finish.";
    case JERR_NO_IMAGE:
    case JERR_SOF_NO_SOS:
    case JERR_EMPTY_IMAGE:
      return "The file holds no picture, only the parts that come before one.";
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JERR_BAD_DCT_COEF:
    case JERR_HUFF_MISSING_CODE:
    case JERR_BAD_PROGRESSION:
    case JERR_MISSING_DATA:
      return "The picture data in the file is damaged.";
    case JERR_BAD_PRECISION:
    case JERR_SOF_UNSUPPORTED:
    case JERR_ARITH_NOTIMPL:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_CCIR601_NOTIMPL:
      return "The picture is stored in a kind of JPEG that cannot be read here (such as 12-bit "
             "or lossless JPEG); saved again as an ordinary JPEG it can be.";
    case JERR_OUT_OF_MEMORY:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      return "The picture is too large to be read here.";
    case JERR_FILE_READ:
      return "The file could not be read from the disk.";
    default:
      break;
  }
  if (fault.stage == TFault::Stage::kBody) return "The picture data in the file is damaged.";
  return "The file is damaged: the part that describes the picture is broken.";
}

namespace {

class TDecompressor {
 public:
  TDecompressor() {
    InitTrap(trap_);
    std::memset(&info_, 0, sizeof info_);
    info_.err = &trap_.mgr;
  }
  ~TDecompressor() { jpeg_destroy_decompress(&info_); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;

  jpeg_decompress_struct& Info() { return info_; }

  TFault Open(const std::uint8_t* data, std::size_t size) {
    if (!Guarded(trap_, [this] { jpeg_create_decompress(&info_); })) {
      return FaultOf(TFault::Stage::kInit, trap_);
    }
    const bool read = Guarded(trap_, [&] {
      jpeg_mem_src(&info_, data, static_cast<unsigned long>(size));
      jpeg_read_header(&info_, TRUE);
    });
    return read ? TFault{} : FaultOf(TFault::Stage::kHeader, trap_);
  }

  template <typename Fn>
  TFault Body(const Fn& fn) {
    return Guarded(trap_, fn) ? TFault{} : FaultOf(TFault::Stage::kBody, trap_);
  }

 private:
  TErrorTrap trap_;
  jpeg_decompress_struct info_;
};

// Adobe writes CMYK with inverted values (255 = no ink); without its APP14 marker the values
// are plain ink amounts. Colour = (1 - ink) x (1 - black), without colour management.
void InkRowToPixels(const std::uint8_t* ink, TColor32* row, int width, bool inverted) {
  for (int x = 0; x < width; ++x, ink += 4) {
    unsigned c = ink[0], m = ink[1], y = ink[2], k = ink[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    row[x] = Color32(static_cast<std::uint8_t>((c * k + 127) / 255),
                     static_cast<std::uint8_t>((m * k + 127) / 255),
                     static_cast<std::uint8_t>((y * k + 127) / 255));
  }
}

// Hands the rows from first up to the decoder's position to hook.
void PassRows(const TRowHook& hook, TBitmap32& picture, int first, const jpeg_decompress_struct& info) {
  const int last = static_cast<int>(info.output_scanline);
  if (hook && last > first) {
    hook(picture.ScanLine(first),
         static_cast<std::size_t>(last - first) * static_cast<std::size_t>(picture.Width()));
  }
}

void ReadPixelRows(jpeg_decompress_struct& info, TBitmap32& picture, const TRowHook& hook) {
  JSAMPROW rows[kRowBatch];
  while (info.output_scanline < info.output_height) {
    const int first = static_cast<int>(info.output_scanline);
    const int count = std::min(kRowBatch, picture.Height() - first);
    for (int i = 0; i < count; ++i) {
      rows[i] = reinterpret_cast<JSAMPROW>(picture.ScanLine(first + i));
    }
    if (jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count)) == 0) {
      picture.FillRectS(0, first, picture.Width(), picture.Height(), 0);  // never garbage
      return;
    }
    PassRows(hook, picture, first, info);
  }
}

void ReadInkRows(jpeg_decompress_struct& info, TBitmap32& picture, std::uint8_t* inkRow,
                 const TRowHook& hook) {
  JSAMPROW rows[1] = {inkRow};
  const bool inverted = info.saw_Adobe_marker;
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    if (jpeg_read_scanlines(&info, rows, 1) == 0) {
      picture.FillRectS(0, y, picture.Width(), picture.Height(), 0);  // never garbage
      return;
    }
    InkRowToPixels(inkRow, picture.ScanLine(y), picture.Width(), inverted);
    PassRows(hook, picture, y, info);
  }
}

// Output held by malloc so that growing it inside libjpeg can only fail through
// error_exit, never by a C++ exception crossing C frames.
struct TGrowingDest {
  jpeg_destination_mgr pub;  // first: libjpeg hands our callbacks a pointer to it
  unsigned char* buffer = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
  std::size_t firstCapacity = 0;

  TGrowingDest() = default;
  ~TGrowingDest() { std::free(buffer); }
  TGrowingDest(const TGrowingDest&) = delete;
  TGrowingDest& operator=(const TGrowingDest&) = delete;
};

TGrowingDest& DestOf(j_compress_ptr cinfo) {
  return *reinterpret_cast<TGrowingDest*>(cinfo->dest);
}

void StartDest(j_compress_ptr cinfo) {
  TGrowingDest& d = DestOf(cinfo);
  if (d.buffer == nullptr) {
    d.buffer = static_cast<unsigned char*>(std::malloc(d.firstCapacity));
    if (d.buffer == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d.capacity = d.firstCapacity;
  }
  d.pub.next_output_byte = d.buffer;
  d.pub.free_in_buffer = d.capacity;
}

boolean GrowDest(j_compress_ptr cinfo) {
  TGrowingDest& d = DestOf(cinfo);
  const std::size_t grown = d.capacity * 2;
  auto* larger = static_cast<unsigned char*>(std::realloc(d.buffer, grown));
  if (larger == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  d.buffer = larger;
  d.pub.next_output_byte = larger + d.capacity;
  d.pub.free_in_buffer = grown - d.capacity;
  d.capacity = grown;
  return TRUE;
}

void FinishDest(j_compress_ptr cinfo) {
  TGrowingDest& d = DestOf(cinfo);
  d.used = d.capacity - d.pub.free_in_buffer;
}

class TCompressor {
 public:
  TCompressor() {
    InitTrap(trap_);
    std::memset(&info_, 0, sizeof info_);
    info_.err = &trap_.mgr;
  }
  ~TCompressor() { jpeg_destroy_compress(&info_); }
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;

  jpeg_compress_struct& Info() { return info_; }

  TFault Create() {
    return Guarded(trap_, [this] { jpeg_create_compress(&info_); })
               ? TFault{}
               : FaultOf(TFault::Stage::kInit, trap_);
  }

  template <typename Fn>
  TFault Body(const Fn& fn) {
    return Guarded(trap_, fn) ? TFault{} : FaultOf(TFault::Stage::kBody, trap_);
  }

 private:
  TErrorTrap trap_;
  jpeg_compress_struct info_;
};

void SetEncodeParameters(jpeg_compress_struct& info, const TRows& rows,
                         const TEncodeOptions& options) {
  info.image_width = static_cast<JDIMENSION>(rows.width);
  info.image_height = static_cast<JDIMENSION>(rows.height);
  info.input_components = rows.components;
  info.in_color_space = rows.components == 4   ? kPaddedSpace
                        : rows.components == 3 ? JCS_EXT_BGR
                                               : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  info.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
  info.dct_method = JDCT_ISLOW;
}

// Where red, green and blue stand in a pixel of rows (B, G, R or X, R, G, B).
int FirstColourByte(const TRows& rows) {
  return rows.components == 4 && !kLittleEndian ? 1 : 0;
}

// True when every pixel of rows has red = green = blue.
bool HasNoColour(const TRows& rows) {
  if (rows.components != 3 && rows.components != 4) return false;
  const int first = FirstColourByte(rows);
  for (int y = 0; y < rows.height; ++y) {
    const std::uint8_t* p = rows.base + static_cast<std::size_t>(y) * rows.stride + first;
    for (int x = 0; x < rows.width; ++x, p += rows.components) {
      if (p[0] != p[1] || p[1] != p[2]) return false;
    }
  }
  return true;
}

// The grey level of every pixel as one-channel rows, held by levels.
TRows GreyRows(const TRows& rows, std::vector<std::uint8_t>& levels) {
  levels.resize(static_cast<std::size_t>(rows.width) * rows.height);
  const int green = FirstColourByte(rows) + 1;
  for (int y = 0; y < rows.height; ++y) {
    const std::uint8_t* p = rows.base + static_cast<std::size_t>(y) * rows.stride + green;
    std::uint8_t* out = levels.data() + static_cast<std::size_t>(y) * rows.width;
    for (int x = 0; x < rows.width; ++x, p += rows.components) out[x] = *p;
  }
  return TRows{levels.data(), static_cast<std::size_t>(rows.width), rows.width, rows.height, 1};
}

void WriteRows(jpeg_compress_struct& info, const TRows& rows) {
  JSAMPROW batch[kRowBatch];
  while (info.next_scanline < info.image_height) {
    const int first = static_cast<int>(info.next_scanline);
    const int count = std::min(kRowBatch, rows.height - first);
    for (int i = 0; i < count; ++i) {
      // libjpeg takes non-const rows but only reads them.
      batch[i] =
          const_cast<JSAMPROW>(rows.base + static_cast<std::size_t>(first + i) * rows.stride);
    }
    jpeg_write_scanlines(&info, batch, static_cast<JDIMENSION>(count));
  }
}

}  // namespace

unsigned DecodeEighths(unsigned width, unsigned height, TMinimumSize need) {
  if (need.width <= 0 && need.height <= 0) return 8;
  // The scaled size is the full size x n / 8, rounded up; the smallest that still covers
  // what the caller needs. Odd n are left out: their blocks of 3, 5 or 7 pixels gave photos
  // visibly further from a full-size resample than the even ones.
  const auto covers = [&](std::uint64_t n) {
    return (width * n + 7) / 8 >= static_cast<unsigned>(std::max(need.width, 1)) &&
           (height * n + 7) / 8 >= static_cast<unsigned>(std::max(need.height, 1));
  };
  for (const unsigned n : {1u, 2u, 4u, 6u}) {
    if (covers(n)) return n;
  }
  return 8;
}

TFault ReadHeader(const std::uint8_t* data, std::size_t size, THeader& header) {
  TDecompressor decoder;
  TFault fault = decoder.Open(data, size);
  if (fault.Failed()) return fault;
  const jpeg_decompress_struct& info = decoder.Info();
  header.width = static_cast<int>(info.image_width);
  header.height = static_cast<int>(info.image_height);
  header.components = info.num_components;
  return {};
}

TFault Decode(const std::uint8_t* data, std::size_t size, TBitmap32& picture) {
  return DecodeScaled(data, size, {}, picture);
}

TFault DecodeScaled(const std::uint8_t* data, std::size_t size, const TSizeRequest& request,
                    TBitmap32& picture, const TRowHook& rows) {
  TDecompressor decoder;
  TFault fault = decoder.Open(data, size);
  if (fault.Failed()) return fault;
  jpeg_decompress_struct& info = decoder.Info();
  if (!PictureSizeAllowed(info.image_width, info.image_height)) {
    std::string text = PictureSizeProblem(info.image_width, info.image_height);
    text[0] = 'P';
    return TFault{TFault::Stage::kHeader, -1, text};
  }
  // With Huffman coding every 8 x 8 block costs at least one bit of coded data, even in a
  // progressive file, so data far shorter than that cannot hold the picture it claims: refuse
  // it before the picture is allocated. Arithmetic coding spends next to nothing on a plain
  // area, so there only the end of the data (a decoding error) stops a false claim.
  const std::uint64_t blocks =
      ((std::uint64_t{info.image_width} + 7) / 8) * ((std::uint64_t{info.image_height} + 7) / 8);
  if (!info.arith_code && size < blocks / 8) {
    return TFault{TFault::Stage::kHeader, -2,
                  "File truncated: " + std::to_string(size) + " bytes cannot hold " +
                      std::to_string(info.image_width) + " x " +
                      std::to_string(info.image_height) + " pixels"};
  }
  const bool inked = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = inked ? JCS_CMYK : kPixelSpace;
  info.dct_method = JDCT_ISLOW;
  const TMinimumSize need = request ? request(static_cast<int>(info.image_width),
                                               static_cast<int>(info.image_height))
                                     : TMinimumSize{};
  if (need.width > 0 || need.height > 0) {
    info.scale_denom = 8;
    info.scale_num = DecodeEighths(info.image_width, info.image_height, need);
  }
  fault = decoder.Body([&info] { jpeg_calc_output_dimensions(&info); });
  if (fault.Failed()) return fault;

  TBitmap32 decoded;
  // Every row is written by the decoder (a short file's missing rows included).
  decoded.SetSizeForOverwrite(static_cast<int>(info.output_width),
                              static_cast<int>(info.output_height));
  std::vector<std::uint8_t> inkRow(inked ? static_cast<std::size_t>(decoded.Width()) * 4 : 0);
  std::uint8_t* ink = inkRow.data();
  fault = decoder.Body([&info, &decoded, ink, inked, &rows] {
    jpeg_start_decompress(&info);
    if (inked) {
      ReadInkRows(info, decoded, ink, rows);
    } else {
      ReadPixelRows(info, decoded, rows);
    }
    jpeg_finish_decompress(&info);
  });
  if (fault.Failed()) return fault;
  picture = std::move(decoded);
  return {};
}

TFault DecodeInk(const std::uint8_t* data, std::size_t size, TInk& ink) {
  TDecompressor decoder;
  TFault fault = decoder.Open(data, size);
  if (fault.Failed()) return fault;
  jpeg_decompress_struct& info = decoder.Info();
  if (info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK) {
    return TFault{TFault::Stage::kHeader, -3, "not a CMYK picture"};
  }
  const std::uint64_t blocks =
      ((std::uint64_t{info.image_width} + 7) / 8) * ((std::uint64_t{info.image_height} + 7) / 8);
  if (!PictureSizeAllowed(info.image_width, info.image_height) || size < blocks / 8) {
    return TFault{TFault::Stage::kHeader, -1, "picture size not supported"};
  }
  info.out_color_space = JCS_CMYK;
  info.dct_method = JDCT_ISLOW;
  TInk decoded;
  decoded.width = static_cast<int>(info.image_width);
  decoded.height = static_cast<int>(info.image_height);
  decoded.inverted = info.saw_Adobe_marker;
  decoded.bytes.resize(static_cast<std::size_t>(decoded.width) * decoded.height * 4);
  const std::size_t stride = static_cast<std::size_t>(decoded.width) * 4;
  std::uint8_t* base = decoded.bytes.data();
  fault = decoder.Body([&info, base, stride] {
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = base + info.output_scanline * stride;
      if (jpeg_read_scanlines(&info, &row, 1) == 0) break;  // short file: the rest stays 0
    }
    jpeg_finish_decompress(&info);
  });
  if (fault.Failed()) return fault;
  ink = std::move(decoded);
  return {};
}

TFault Encode(const TRows& colourRows, const TEncodeOptions& options,
              std::vector<std::uint8_t>& out) {
  // A picture without colour is written with one channel: the same picture in every viewer,
  // without two chroma channels that carry nothing but still cost bytes.
  std::vector<std::uint8_t> levels;
  const TRows rows = HasNoColour(colourRows) ? GreyRows(colourRows, levels) : colourRows;
  TCompressor encoder;
  TFault fault = encoder.Create();
  if (fault.Failed()) return fault;
  jpeg_compress_struct& info = encoder.Info();
  TGrowingDest dest;
  dest.pub.init_destination = StartDest;
  dest.pub.empty_output_buffer = GrowDest;
  dest.pub.term_destination = FinishDest;
  const std::size_t pixels = static_cast<std::size_t>(rows.width) * rows.height;
  dest.firstCapacity = std::clamp<std::size_t>(pixels / 4, 16 * 1024, 64 * 1024 * 1024);
  info.dest = &dest.pub;
  fault = encoder.Body([&info, &rows, &options] {
    SetEncodeParameters(info, rows, options);
    jpeg_start_compress(&info, TRUE);
    WriteRows(info, rows);
    jpeg_finish_compress(&info);
  });
  if (fault.Failed()) return fault;
  out.assign(dest.buffer, dest.buffer + dest.used);
  return {};
}

TRows RowsOf(const TBitmap32& picture) {
  return TRows{reinterpret_cast<const std::uint8_t*>(picture.Bits()),
               static_cast<std::size_t>(picture.Width()) * 4, picture.Width(), picture.Height(), 4};
}

}  // namespace sw::jpeg
