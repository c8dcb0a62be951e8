#include "pipeline/formats/heif_reader.h"

#include <libheif/heif.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/heif_child.h"
#include "pipeline/formats/heif_parts.h"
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
// The header reader looks at this many top-level boxes, and reads at most this much of the
// file, for the "meta" box.
constexpr int kMaxHeaderBoxes = 64;
constexpr std::uint64_t kMaxHeaderBytes = 16u << 20;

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
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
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

}  // namespace

bool ReadHeifHeader(int fd, const std::uint8_t*, std::size_t, TPictureHeader& header) {
  // The boxes are read here, not by libheif: nothing of libheif runs in this process. The
  // file up to the end of its "meta" box, which comes before the coded data in nearly every
  // file; found by the sizes of the boxes before it.
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t at = 0;
  for (int box = 0; box < kMaxHeaderBoxes && at + 8 <= fileSize; ++box) {
    std::uint8_t head[16];
    const ssize_t got = pread(fd, head, sizeof head, static_cast<off_t>(at));
    if (got < 8) return false;
    std::uint64_t boxSize = std::uint64_t{head[0]} << 24 | std::uint64_t{head[1]} << 16 |
                            std::uint64_t{head[2]} << 8 | head[3];
    if (boxSize == 1) {
      if (got < 16) return false;
      boxSize = 0;
      for (int i = 8; i < 16; ++i) boxSize = boxSize << 8 | head[i];
    } else if (boxSize == 0) {
      boxSize = fileSize - at;
    }
    if (boxSize < 8 || boxSize > fileSize - at) return false;
    if (std::memcmp(head + 4, "meta", 4) == 0) {
      const std::uint64_t end = at + boxSize;
      if (end > kMaxHeaderBytes) return false;
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
      if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return false;
      }
      const auto size = HeifPrimaryDeclaredSize(bytes.data(), bytes.size());
      if (!size) return false;
      header.width = static_cast<std::int64_t>(size->first);
      header.height = static_cast<std::int64_t>(size->second);
      return true;
    }
    at += boxSize;
  }
  return false;
}

void DecodeHeifInProcess(const std::uint8_t* data, std::size_t size, const std::string& name,
                         TBitmap32& target, TEmbeddedData* embedded,
                         const std::function<void(int width, int height)>& sized) {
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
  // The size before crop and rotation, which the coded picture has; held to the same bounds.
  THeifSize whole{std::uint64_t(width), std::uint64_t(height)};
  const int ispeWidth = heif_image_handle_get_ispe_width(handle.get());
  const int ispeHeight = heif_image_handle_get_ispe_height(handle.get());
  if (ispeWidth > 0 && ispeHeight > 0) {
    CheckPictureSize(name, ispeWidth, ispeHeight);
    CheckCompressionRatio(name, std::uint64_t(ispeWidth) * std::uint64_t(ispeHeight), size,
                          kMaxPixelsPerFileByte);
    whole = {std::uint64_t(ispeWidth), std::uint64_t(ispeHeight)};
  }
  // A grid or overlay picture is assembled at the size its own description gives, which need
  // not be the size checked above: a 639-byte file said 24 x 16 and decoded to 16384 x 6160.
  // That size is held to the same bounds, and so is every picture libheif makes on the way
  // (tiles, layers, nested grids and overlays, alpha), read from the coded data's own
  // headers: a 746-byte file said 16408 x 16 and its one tile, an overlay, had a canvas of
  // 26979 x 29696. Should a description lie where this does not look, libheif still refuses
  // to assemble a picture whose width or height reaches its limit (a coded picture is held
  // to it only after decoding): the limit now follows the checked size, with room for a crop.
  if (const auto derived = HeifDerivedPictureSize(data, size)) {
    CheckPictureSize(name, std::int64_t(derived->first), std::int64_t(derived->second));
    CheckCompressionRatio(name, derived->first * derived->second, size,
                          kMaxDerivedPixelsPerFileByte);
    whole = *derived;
  }
  CheckHeifParts(data, size, name, whole);
  heif_context_set_maximum_image_size_limit(
      context.get(), std::min(kMaxPictureSide, 2 * std::max(width, height) + 64));
  if (sized) sized(width, height);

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

void ReadHeifMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    TBitmap32& target, TEmbeddedData* embedded) {
  if (HeifDecoding() == THeifDecoding::kInProcess) {
    DecodeHeifInProcess(data, size, nameForErrors, target, embedded);
    return;
  }
  // The bytes go to the child as a file in memory.
  const TFileDescriptor fd(memfd_create("shrinkwell-heif", MFD_CLOEXEC));
  if (fd.Get() < 0) ThrowFileError(nameForErrors, "picture too large");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd.Get(), data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowFileError(nameForErrors, "picture too large");
    done += static_cast<std::size_t>(n);
  }
  DecodeHeifInChild(fd.Get(), size, nameForErrors, target, embedded);
}

void ReadHeifFile(const std::string& fileName, TBitmap32& target, TEmbeddedData* embedded) {
  if (HeifDecoding() == THeifDecoding::kInProcess) {
    const TFileBytes bytes = ReadFileBytes(fileName);
    DecodeHeifInProcess(bytes.data(), bytes.size(), fileName, target, embedded);
    return;
  }
  // The child reads the open file itself.
  std::string fault;
  const TFileDescriptor fd(OpenRegularFile(fileName, fault));
  if (fd.Get() < 0) ThrowFileError(fileName, fault);
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) ThrowFileError(fileName, "cannot read file");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxWholeFileBytes) {
    ThrowFileError(fileName, "file too large");
  }
  DecodeHeifInChild(fd.Get(), static_cast<std::uint64_t>(st.st_size), fileName, target, embedded);
}

}  // namespace sw
