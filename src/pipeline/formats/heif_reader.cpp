#include "pipeline/formats/heif_reader.h"

#include <libheif/heif.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"
#include "pipeline/formats/picture_header.h"
#include "pipeline/formats/reader_support.h"

namespace sw {
namespace {

// HEVC and AV1 code a plain area in next to nothing: a flat 4000 x 4000 AVIF takes 500 bytes
// (32000 pixels per byte). Twice that is allowed; more means a header that would make the
// decoder fill hundreds of megapixels from a few bytes.
constexpr std::uint64_t kMaxPixelsPerFileByte = 65536;
// A grid or overlay picture is put together from coded pictures, each with its own item
// entries, headers and data (an iPhone's 12-megapixel grid has 48 tiles): a quarter of that.
constexpr std::uint64_t kMaxDerivedPixelsPerFileByte = 16384;

struct ContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// The boxes of a file (ISO base media format) from one level, as (type, body) pairs.
struct TBox {
  std::uint32_t type;
  std::size_t body;  // offset of the body in the file
  std::size_t size;  // bytes of the body
};

constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

std::uint64_t UnsignedBE(TByteReader& in, unsigned bytes) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) value = value << 8 | in.U8();
  return value;
}

std::vector<TBox> BoxesIn(TByteReader& in, std::size_t begin, std::size_t end) {
  std::vector<TBox> boxes;
  in.Seek(begin);
  while (in.Position() + 8 <= end) {
    const std::size_t start = in.Position();
    std::uint64_t size = in.U32BE();
    const std::uint32_t type = in.U32BE();
    if (size == 1) {
      if (end - in.Position() < 8) break;
      size = UnsignedBE(in, 8);
    }
    if (size == 0) size = end - start;
    const std::size_t header = in.Position() - start;
    // A box that does not fit ends the level, as for libheif: what came before still counts.
    if (size < header || size > end - start) break;
    boxes.push_back({type, in.Position(), static_cast<std::size_t>(size - header)});
    in.Seek(start + size);
  }
  return boxes;
}

const TBox* Find(const std::vector<TBox>& boxes, std::uint32_t type) {
  for (const TBox& box : boxes) {
    if (box.type == type) return &box;
  }
  return nullptr;
}

// The size a grid ("grid") or overlay ("iovl") primary picture is assembled at, read from its
// own description; nothing for a coded picture or a layout this does not follow. libheif
// allocates that size whatever the picture's "ispe" box says.
std::optional<std::pair<std::uint64_t, std::uint64_t>> DerivedPictureSize(
    const std::uint8_t* data, std::size_t size) {
  static const std::string kName;
  TByteReader in(data, size, kName);
  try {
    const std::vector<TBox> top = BoxesIn(in, 0, size);
    const TBox* meta = Find(top, FourCC("meta"));
    if (meta == nullptr || meta->size < 4) return std::nullopt;
    const std::vector<TBox> boxes = BoxesIn(in, meta->body + 4, meta->body + meta->size);
    const TBox* pitm = Find(boxes, FourCC("pitm"));
    const TBox* iinf = Find(boxes, FourCC("iinf"));
    const TBox* iloc = Find(boxes, FourCC("iloc"));
    if (pitm == nullptr || iinf == nullptr || iloc == nullptr) return std::nullopt;

    in.Seek(pitm->body);
    const std::uint32_t primary = in.U8() == 0 ? (in.Skip(3), in.U16BE()) : (in.Skip(3), in.U32BE());

    // The primary item's type, from its "infe" entry (versions 2 and 3 carry one).
    in.Seek(iinf->body);
    const unsigned iinfVersion = in.U8();
    in.Skip(3 + (iinfVersion == 0 ? 2 : 4));
    std::uint32_t type = 0;
    for (const TBox& infe : BoxesIn(in, in.Position(), iinf->body + iinf->size)) {
      if (infe.type != FourCC("infe")) continue;
      in.Seek(infe.body);
      const unsigned version = in.U8();
      in.Skip(3);
      if (version < 2) continue;
      const std::uint32_t id = version == 2 ? in.U16BE() : in.U32BE();
      in.Skip(2);
      if (id == primary) type = in.U32BE();
    }
    if (type != FourCC("grid") && type != FourCC("iovl")) return std::nullopt;

    // Where its description lies: the first extent of its "iloc" entry, in the file or in
    // the "idat" box.
    in.Seek(iloc->body);
    const unsigned version = in.U8();
    in.Skip(3);
    const unsigned sizes = in.U8(), moreSizes = in.U8();
    const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15;
    const unsigned baseSize = moreSizes >> 4;
    const unsigned indexSize = version == 1 || version == 2 ? moreSizes & 15 : 0;
    const std::uint32_t items = version < 2 ? in.U16BE() : in.U32BE();
    for (std::uint32_t i = 0; i < items; ++i) {
      const std::uint32_t id = version < 2 ? in.U16BE() : in.U32BE();
      const unsigned method = version == 1 || version == 2 ? in.U16BE() & 15 : 0;
      in.Skip(2);  // data reference
      const std::uint64_t base = UnsignedBE(in, baseSize);
      const unsigned extents = in.U16BE();
      std::uint64_t offset = 0, length = 0;
      for (unsigned e = 0; e < extents; ++e) {
        in.Skip(indexSize);
        const std::uint64_t extentOffset = UnsignedBE(in, offsetSize);
        const std::uint64_t extentLength = UnsignedBE(in, lengthSize);
        if (e == 0) offset = base + extentOffset, length = extentLength;
      }
      if (id != primary) continue;
      if (extents == 0 || method > 1) return std::nullopt;
      if (method == 1) {
        const TBox* idat = Find(boxes, FourCC("idat"));
        if (idat == nullptr || offset > idat->size) return std::nullopt;
        offset += idat->body;
      }
      in.Seek(offset);
      in.Skip(1);  // version
      const bool wide = (in.U8() & 1) != 0;
      // A description split over several extents is not followed (length 0: up to the end).
      const std::uint64_t needed = (type == FourCC("grid") ? 4 : 10) + (wide ? 8 : 4);
      if (length != 0 && length < needed) return std::nullopt;
      in.Skip(type == FourCC("grid") ? 2 : 8);  // rows and columns, or the fill colour
      const std::uint64_t w = wide ? in.U32BE() : in.U16BE();
      const std::uint64_t h = wide ? in.U32BE() : in.U16BE();
      return std::make_pair(w, h);
    }
  } catch (const Error&) {
  }
  return std::nullopt;
}

// libheif counts its users; one reference for the whole process keeps its decoder list alive.
void InitialiseLibheif() {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });
}

[[noreturn]] void Fail(const std::string& name, const heif_error& error) {
  if (error.code == heif_error_Memory_allocation_error ||
      error.subcode == heif_suberror_Security_limit_exceeded) {
    ThrowFileError(name, "picture too large");
  }
  if (error.subcode == heif_suberror_Unsupported_codec) {
    ThrowFileError(name, "HEIF picture coded in a way no installed decoder reads");
  }
  const std::string detail = error.message != nullptr ? error.message : "unknown fault";
  ThrowFileError(name, "damaged HEIF file (" + detail + ")");
}

void Check(const std::string& name, const heif_error& error) {
  if (error.code != heif_error_Ok) Fail(name, error);
}

std::vector<std::uint8_t> ExifOf(const heif_image_handle* handle) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return {};
  const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size < 4 || size > (64u << 20)) return {};
  std::vector<std::uint8_t> block(size);
  if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return {};
  // The block starts with the big-endian distance from its fifth byte to the TIFF header.
  const std::uint32_t offset = std::uint32_t{block[0]} << 24 | std::uint32_t{block[1]} << 16 |
                               std::uint32_t{block[2]} << 8 | block[3];
  if (offset > size - 4) return {};
  return TiffPartOfExif(block.data() + 4 + offset, size - 4 - offset);
}

// RGBA rows from libheif into BGRA pixels, alpha divided back out when the file stores it
// premultiplied.
void CopyPixels(const heif_image* image, bool premultiplied, const std::string& name,
                TBitmap32& picture) {
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image, heif_channel_interleaved);
  const int height = heif_image_get_height(image, heif_channel_interleaved);
  if (plane == nullptr || width <= 0 || height <= 0 || stride < width * 4) {
    ThrowFileError(name, "damaged HEIF file (no picture data)");
  }
  CheckPictureSize(name, width, height);
  picture.SetSizeForOverwrite(width, height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = plane + static_cast<std::size_t>(y) * static_cast<unsigned>(stride);
    TColor32* out = picture.ScanLine(y);
    for (int x = 0; x < width; ++x, in += 4) {
      std::uint8_t r = in[0], g = in[1], b = in[2];
      const std::uint8_t a = in[3];
      if (premultiplied && a != 0 && a != 255) {
        r = static_cast<std::uint8_t>(std::min(255, (r * 255 + a / 2) / a));
        g = static_cast<std::uint8_t>(std::min(255, (g * 255 + a / 2) / a));
        b = static_cast<std::uint8_t>(std::min(255, (b * 255 + a / 2) / a));
      }
      out[x] = Color32(r, g, b, a);
    }
  }
}

// libheif reading an open file through pread, so that the box structure is read and the
// coded data passed over.
struct TFileSource {
  int fd;
  std::int64_t size;
  std::int64_t position = 0;
};

std::int64_t SourcePosition(void* source) {
  return static_cast<TFileSource*>(source)->position;
}

int SourceRead(void* out, std::size_t size, void* source) {
  auto* s = static_cast<TFileSource*>(source);
  auto* bytes = static_cast<std::uint8_t*>(out);
  while (size > 0) {
    const ssize_t n = pread(s->fd, bytes, size, s->position);
    if (n <= 0) return -1;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    s->position += n;
  }
  return 0;
}

int SourceSeek(std::int64_t position, void* source) {
  auto* s = static_cast<TFileSource*>(source);
  if (position < 0 || position > s->size) return -1;
  s->position = position;
  return 0;
}

heif_reader_grow_status SourceGrow(std::int64_t size, void* source) {
  return size <= static_cast<TFileSource*>(source)->size ? heif_reader_grow_status_size_reached
                                                         : heif_reader_grow_status_size_beyond_eof;
}

}  // namespace

bool ReadHeifHeader(int fd, const std::uint8_t*, std::size_t, TPictureHeader& header) {
  InitialiseLibheif();
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  TFileSource source{fd, static_cast<std::int64_t>(st.st_size)};
  static const heif_reader kReader{1, SourcePosition, SourceRead, SourceSeek, SourceGrow};
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) return false;
  if (heif_context_read_from_reader(context.get(), &kReader, &source, nullptr).code !=
      heif_error_Ok) {
    return false;
  }
  heif_image_handle* rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) {
    return false;
  }
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
  header.width = heif_image_handle_get_width(handle.get());
  header.height = heif_image_handle_get_height(handle.get());
  return true;
}

void ReadHeifMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    TBitmap32& target, TEmbeddedData* embedded) {
  const std::string& name = nameForErrors;
  InitialiseLibheif();
  if (size < 12) ThrowFileError(name, "file truncated");
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) ThrowFileError(name, "picture too large");
  // libheif refuses a picture whose width or height passes this limit on its own.
  heif_context_set_maximum_image_size_limit(context.get(), kMaxPictureSide);
  Check(name, heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr));

  heif_image_handle* rawHandle = nullptr;
  Check(name, heif_context_get_primary_image_handle(context.get(), &rawHandle));
  std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
  // Sides after crop and rotation, from the header boxes, before anything is decoded.
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  CheckPictureSize(name, width, height);
  CheckCompressionRatio(name, std::uint64_t(width) * std::uint64_t(height), size,
                        kMaxPixelsPerFileByte);
  // A grid or overlay picture is assembled at the size its own description gives, which need
  // not be the size checked above: a 639-byte file said 24 x 16 and decoded to 16384 x 6160.
  // That size is held to the same bounds. Should the description lie where this does not
  // look, libheif still refuses to assemble a picture whose width or height reaches its
  // limit (a coded picture is not held to it once the file is read): the limit now follows
  // the checked size, with room for a crop.
  if (const auto derived = DerivedPictureSize(data, size)) {
    CheckPictureSize(name, std::int64_t(derived->first), std::int64_t(derived->second));
    CheckCompressionRatio(name, derived->first * derived->second, size,
                          kMaxDerivedPixelsPerFileByte);
  }
  heif_context_set_maximum_image_size_limit(
      context.get(), std::min(kMaxPictureSide, 2 * std::max(width, height) + 64));

  std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
  if (!options) ThrowFileError(name, "picture too large");
  options->ignore_transformations = 0;
  options->convert_hdr_to_8bit = 1;
  heif_image* rawImage = nullptr;
  Check(name, heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                                heif_chroma_interleaved_RGBA, options.get()));
  std::unique_ptr<heif_image, ImageDeleter> image(rawImage);

  TBitmap32 picture;
  CopyPixels(image.get(), heif_image_is_premultiplied_alpha(image.get()) != 0, name, picture);
  if (embedded != nullptr) {
    *embedded = TEmbeddedData{};
    embedded->exif = ExifOf(handle.get());
    embedded->orientationApplied = true;
  }
  target = std::move(picture);
}

void ReadHeifFile(const std::string& fileName, TBitmap32& target, TEmbeddedData* embedded) {
  const TFileBytes bytes = ReadFileBytes(fileName);
  ReadHeifMemory(bytes.data(), bytes.size(), fileName, target, embedded);
}

}  // namespace sw
