/*
 * Recognises picture formats by signature or extension and ties each to its readers through one
 * static table. The small Is... tests and the reader adapters exist to fill the table's function
 * pointers; the lookups below walk the rows in order and return a pointer to the first match, or
 * nullptr. FormatOfFile combines two of them: it tries the leading bytes first and falls back on
 * the extension.
 */
#include "pipeline/formats/format_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pipeline/formats/bmp_reader.h"
#include "pipeline/formats/gif_reader.h"
#include "pipeline/formats/heif_reader.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/png_reader.h"
#include "pipeline/formats/psd_reader.h"
#include "pipeline/formats/psp_reader.h"
#include "pipeline/formats/tiff_reader.h"
#include "pipeline/formats/webp_reader.h"

namespace sw {
namespace {

// The length is passed because signatures such as TIFF's contain zero bytes, where a string
// compare would stop. Testing size first keeps memcmp inside the buffer, so an empty head matches
// nothing.
bool StartsWith(const std::uint8_t* head, std::size_t size, const char* magic, std::size_t n) {
  return size >= n && std::memcmp(head, magic, n) == 0;
}

bool IsJpeg(const std::uint8_t* h, std::size_t n) { return StartsWith(h, n, "\xFF\xD8\xFF", 3); }
bool IsPng(const std::uint8_t* h, std::size_t n) {
  return StartsWith(h, n, "\x89PNG\r\n\x1A\n", 8);
}
bool IsBmp(const std::uint8_t* h, std::size_t n) { return StartsWith(h, n, "BM", 2); }
bool IsTiff(const std::uint8_t* h, std::size_t n) {
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  return StartsWith(h, n, "II*\0", 4) || StartsWith(h, n, "MM\0*", 4) ||
         StartsWith(h, n, "II+\0", 4) || StartsWith(h, n, "MM\0+", 4);
}
bool IsPsd(const std::uint8_t* h, std::size_t n) { return StartsWith(h, n, "8BPS", 4); }
// The 27 bytes are 25 of text, a line feed and 0x1A; a longer signature than kMagicBytes (32)
// could never match, since FormatByContent cuts the head there.
bool IsPsp(const std::uint8_t* h, std::size_t n) {
  return StartsWith(h, n, "Paint Shop Pro Image File\n\x1A", 27);
}

// RIFF is a container shared with other kinds of file, such as WAV, so the form type at offset 8
// decides; bytes 4 to 7 hold a length and are not compared.
bool IsWebp(const std::uint8_t* h, std::size_t n) {
  return StartsWith(h, n, "RIFF", 4) && n >= 12 && std::memcmp(h + 8, "WEBP", 4) == 0;
}
bool IsGif(const std::uint8_t* h, std::size_t n) {
  return StartsWith(h, n, "GIF87a", 6) || StartsWith(h, n, "GIF89a", 6);
}

// An ISO base media file opens with its "ftyp" box: size, "ftyp", the major brand, a
// version, then compatible brands. The brands tell HEIC (HEVC-coded) from AVIF (AV1-coded);
// the structure-only brands "mif1"/"msf1" need a look at the compatible brands.
enum class Brand { kOther, kHeif, kAvif, kStructure };

// Reads four bytes at b; the caller makes sure they are there.
Brand BrandOf(const std::uint8_t* b) {
  static const char* const kHeif[] = {"heic", "heix", "hevc", "hevx", "heim",
                                      "heis", "hevm", "hevs"};
  static const char* const kAvif[] = {"avif", "avis"};
  for (const char* brand : kHeif) {
    if (std::memcmp(b, brand, 4) == 0) return Brand::kHeif;
  }
  for (const char* brand : kAvif) {
    if (std::memcmp(b, brand, 4) == 0) return Brand::kAvif;
  }
  if (std::memcmp(b, "mif1", 4) == 0 || std::memcmp(b, "msf1", 4) == 0) return Brand::kStructure;
  return Brand::kOther;
}

Brand FileBrand(const std::uint8_t* h, std::size_t n) {
  // 16 bytes cover the size, "ftyp", the major brand and the version, so the reads below up to
  // offset 15 stay inside.
  if (n < 16 || std::memcmp(h + 4, "ftyp", 4) != 0) return Brand::kOther;
  const Brand major = BrandOf(h + 8);
  if (major != Brand::kStructure) return major;
  // The box size is big-endian and counts from the start of the file, so it is also the offset
  // where the brands end.
  const std::size_t boxSize = std::size_t{h[0]} << 24 | std::size_t{h[1]} << 16 |
                              std::size_t{h[2]} << 8 | h[3];
  const std::size_t end = std::min(n, boxSize);
  Brand found = Brand::kStructure;
  // Compatible brands start at offset 16. A box size of 28 gives brands at 16, 20 and 24; with a
  // 32-byte head at most four are seen, the last at 28. A box size below 20 gives none.
  for (std::size_t p = 16; p + 4 <= end; p += 4) {
    const Brand b = BrandOf(h + p);
    // AVIF wins at once, while a HEIC brand is only remembered: "mif1" with "heic" and then "avif"
    // behind it is AVIF.
    if (b == Brand::kAvif) return b;
    if (b == Brand::kHeif) found = b;
  }
  // A structure brand alone still names a HEIF file; its codec shows when it is decoded.
  return found == Brand::kStructure ? Brand::kHeif : found;
}

bool IsHeif(const std::uint8_t* h, std::size_t n) { return FileBrand(h, n) == Brand::kHeif; }
bool IsAvif(const std::uint8_t* h, std::size_t n) { return FileBrand(h, n) == Brand::kAvif; }

// The readers without embedded data, in the table's reader shape.
template <void (*Read)(const std::string&, TBitmap32&)>
void PlainFile(const std::string& fileName, TBitmap32& target, TEmbeddedData*) {
  // The reader is a template argument, so each instance is a plain function whose address fits
  // TFileReader. The embedded data argument is ignored and left as the caller had it.
  Read(fileName, target);
}
template <void (*Read)(const std::uint8_t*, std::size_t, const std::string&, TBitmap32&)>
void PlainMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
                 TBitmap32& target, TEmbeddedData*) {
  Read(data, size, name, target);
}

// Needs its own adapter since ReadJpegData takes the target first. The row names kJpegSegments as
// metadata source, so no EXIF is handed over here.
void JpegFile(const std::string& fileName, TBitmap32& target, TEmbeddedData*) {
  ReadJpegData(&target, fileName);
}

std::string Upper(std::string text) {
  // The lambda takes unsigned char because toupper is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

const std::vector<TPictureFormat>& PictureFormats() {
  using M = TMetadataSource;
  using O = TOrientationSource;
  // Built once, on the first call, and constant from then on, so pointers to rows stay valid for
  // callers to keep. The values are positional and must follow the field order of TPictureFormat;
  // a row that stops after readHeader, such as TIFF, gets loadedCopies 2 and costByFrame false.
  // HEIC and AVIF share their readers and differ in signature, extensions and fuzz target.
  static const std::vector<TPictureFormat> kFormats = {
      {"JPEG", {".JPG", ".JPEG", ".JPE"}, IsJpeg, JpegFile, PlainMemory<ReadJpegMemory>, "jpeg",
       M::kJpegSegments, O::kExif, ReadJpegHeader, 2, true},
      {"PNG", {".PNG"}, IsPng, PlainFile<ReadPngFile>, PlainMemory<ReadPngMemory>, "png",
       M::kNone, O::kNone, ReadPngHeader, 1},
      {"Bitmap", {".BMP"}, IsBmp, PlainFile<ReadBmpFile>, PlainMemory<ReadBmpMemory>, "bmp",
       M::kNone, O::kNone, ReadBmpHeader, 1},
      {"TIFF", {".TIF", ".TIFF"}, IsTiff, ReadTiffFile, ReadTiffMemory,
       "tiff", M::kTiffTags, O::kNone, ReadTiffHeader},
      {"Photoshop", {".PSD", ".PDD"}, IsPsd, ReadPsdFile, ReadPsdMemory,
       "psd", M::kNone, O::kNone, ReadPsdHeader},
      {"Paint Shop Pro", {".PSP", ".PSPIMAGE"}, IsPsp, PlainFile<ReadPspFile>,
       PlainMemory<ReadPspMemory>, "psp", M::kNone, O::kNone, ReadPspHeader},
      {"WebP", {".WEBP"}, IsWebp, ReadWebpFile, ReadWebpMemory, "webp", M::kReader, O::kExif,
       ReadWebpHeader},
      {"HEIC/HEIF", {".HEIC", ".HEIF", ".HIF"}, IsHeif, ReadHeifFile, ReadHeifMemory, "heif",
       M::kReader, O::kContainer, ReadHeifHeader, 2.5},
      {"AVIF", {".AVIF"}, IsAvif, ReadHeifFile, ReadHeifMemory, "avif", M::kReader,
       O::kContainer, ReadHeifHeader, 2.5},
      {"GIF", {".GIF"}, IsGif, PlainFile<ReadGifFile>, PlainMemory<ReadGifMemory>, "gif",
       M::kNone, O::kNone, ReadGifHeader, 1},
  };
  return kFormats;
}

const TPictureFormat* FormatByContent(const std::uint8_t* head, std::size_t size) {
  for (const TPictureFormat& format : PictureFormats()) {
    // The cut to kMagicBytes gives a caller holding the whole file the same answer as one holding
    // just its head.
    if (format.matches(head, std::min(size, kMagicBytes))) return &format;
  }
  return nullptr;
}

const TPictureFormat* FormatByExtension(const std::string& extension) {
  // The table lists extensions in capitals, so the wanted one is raised to match; the dot must be
  // included, and "" finds nothing.
  const std::string wanted = Upper(extension);
  for (const TPictureFormat& format : PictureFormats()) {
    if (std::find(format.extensions.begin(), format.extensions.end(), wanted) !=
        format.extensions.end()) {
      return &format;
    }
  }
  return nullptr;
}

const TPictureFormat* FormatOfFile(const std::string& fileName) {
  std::uint8_t head[kMagicBytes] = {};
  std::size_t size = 0;
  std::error_code error;
  // Only a regular file is opened here: opening a FIFO would wait for a writer.
  if (std::filesystem::is_regular_file(fileName, error)) {
    std::ifstream in(fileName, std::ios::binary);
    if (in) {
      in.read(reinterpret_cast<char*>(head), sizeof head);
      // A file shorter than the buffer makes read fail, yet gcount still tells how many bytes
      // arrived, so tiny files are tested on what they have.
      size = static_cast<std::size_t>(in.gcount());
    }
  }
  // When nothing could be read, size is 0, no signature matches and the name decides.
  if (const TPictureFormat* format = FormatByContent(head, size)) return format;
  const auto slash = fileName.rfind('/');
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  return FormatByExtension(fileName.substr(dot));
}

const TPictureFormat* FormatByFuzzTarget(const std::string& fuzzTarget) {
  for (const TPictureFormat& format : PictureFormats()) {
    // The std::string on the left makes this compare the text, not the pointers.
    if (fuzzTarget == format.fuzzTarget) return &format;
  }
  return nullptr;
}

std::vector<std::string> AllPictureExtensions() {
  std::vector<std::string> all;
  for (const TPictureFormat& format : PictureFormats()) {
    all.insert(all.end(), format.extensions.begin(), format.extensions.end());
  }
  return all;
}

}  // namespace sw
