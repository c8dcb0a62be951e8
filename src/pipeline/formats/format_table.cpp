#include "pipeline/formats/format_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pipeline/formats/bmp_reader.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/png_reader.h"
#include "pipeline/formats/psd_reader.h"
#include "pipeline/formats/psp_reader.h"
#include "pipeline/formats/tiff_reader.h"

namespace sw {
namespace {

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
bool IsPsp(const std::uint8_t* h, std::size_t n) {
  return StartsWith(h, n, "Paint Shop Pro Image File\n\x1A", 27);
}

// The readers without embedded data, in the table's reader shape.
template <void (*Read)(const std::string&, TBitmap32&)>
void PlainFile(const std::string& fileName, TBitmap32& target, TEmbeddedData*) {
  Read(fileName, target);
}
template <void (*Read)(const std::uint8_t*, std::size_t, const std::string&, TBitmap32&)>
void PlainMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
                 TBitmap32& target, TEmbeddedData*) {
  Read(data, size, name, target);
}

void JpegFile(const std::string& fileName, TBitmap32& target, TEmbeddedData*) {
  ReadJpegData(&target, fileName);
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

const std::vector<TPictureFormat>& PictureFormats() {
  using M = TMetadataSource;
  using O = TOrientationSource;
  static const std::vector<TPictureFormat> kFormats = {
      {"JPEG", {".JPG", ".JPEG", ".JPE"}, IsJpeg, JpegFile, PlainMemory<ReadJpegMemory>, "jpeg",
       M::kJpegSegments, O::kExif},
      {"PNG", {".PNG"}, IsPng, PlainFile<ReadPngFile>, PlainMemory<ReadPngMemory>, "png",
       M::kNone, O::kNone},
      {"Bitmap", {".BMP"}, IsBmp, PlainFile<ReadBmpFile>, PlainMemory<ReadBmpMemory>, "bmp",
       M::kNone, O::kNone},
      {"TIFF", {".TIF", ".TIFF"}, IsTiff, PlainFile<ReadTiffFile>, PlainMemory<ReadTiffMemory>,
       "tiff", M::kTiffTags, O::kNone},
      {"Photoshop", {".PSD", ".PDD"}, IsPsd, PlainFile<ReadPsdFile>, PlainMemory<ReadPsdMemory>,
       "psd", M::kNone, O::kNone},
      {"Paint Shop Pro", {".PSP", ".PSPIMAGE"}, IsPsp, PlainFile<ReadPspFile>,
       PlainMemory<ReadPspMemory>, "psp", M::kNone, O::kNone},
  };
  return kFormats;
}

const TPictureFormat* FormatByContent(const std::uint8_t* head, std::size_t size) {
  for (const TPictureFormat& format : PictureFormats()) {
    if (format.matches(head, std::min(size, kMagicBytes))) return &format;
  }
  return nullptr;
}

const TPictureFormat* FormatByExtension(const std::string& extension) {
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
      size = static_cast<std::size_t>(in.gcount());
    }
  }
  if (const TPictureFormat* format = FormatByContent(head, size)) return format;
  const auto slash = fileName.rfind('/');
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  return FormatByExtension(fileName.substr(dot));
}

const TPictureFormat* FormatByFuzzTarget(const std::string& fuzzTarget) {
  for (const TPictureFormat& format : PictureFormats()) {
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
