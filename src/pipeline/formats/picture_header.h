#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sw {

struct TPictureFormat;

// What a picture file says about itself before anything is decoded: its format and the size
// its header declares. Read with a few small reads (a HEIF file's box structure through
// libheif, which passes over the coded data), so that a run can weigh a file before it
// decodes it, and refuse one that declares more than PictureSizeAllowed.
struct TPictureHeader {
  const TPictureFormat* format = nullptr;  // by content, else by extension; nullptr for none
  std::uint64_t fileBytes = 0;
  // As the header declares them (a JPEG's EXIF turn not applied), unchecked; 0 when the
  // header was not found or the format has no header reader.
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool progressive = false;  // a progressive JPEG (which decodes several times slower)

  bool Sized() const { return width != 0 || height != 0; }
};

// The header of the file; format nullptr (and nothing else) when the file cannot be opened or
// is no regular file.
TPictureHeader ReadPictureHeader(const std::string& fileName);

// The header readers of the format table's rows (TPictureFormat::readHeader): each gets the
// open file and its first bytes (at most kHeaderHeadBytes) and fills width, height and
// progressive; false when the header is not where the format puts it.
constexpr std::size_t kHeaderHeadBytes = 4096;
using THeaderReader = bool (*)(int fd, const std::uint8_t* head, std::size_t size,
                               TPictureHeader& header);
bool ReadJpegHeader(int fd, const std::uint8_t* head, std::size_t size, TPictureHeader& header);
bool ReadPngHeader(int fd, const std::uint8_t* head, std::size_t size, TPictureHeader& header);
bool ReadBmpHeader(int fd, const std::uint8_t* head, std::size_t size, TPictureHeader& header);
bool ReadTiffHeader(int fd, const std::uint8_t* head, std::size_t size, TPictureHeader& header);
bool ReadPsdHeader(int fd, const std::uint8_t* head, std::size_t size, TPictureHeader& header);
bool ReadPspHeader(int fd, const std::uint8_t* head, std::size_t size, TPictureHeader& header);
bool ReadWebpHeader(int fd, const std::uint8_t* head, std::size_t size, TPictureHeader& header);
bool ReadGifHeader(int fd, const std::uint8_t* head, std::size_t size, TPictureHeader& header);
// In heif_reader.cpp (libheif reads the box structure).
bool ReadHeifHeader(int fd, const std::uint8_t* head, std::size_t size, TPictureHeader& header);

}  // namespace sw
