/*
 * Finds a picture's format and declared sides with a few positioned reads, without decoding
 * pixels. ReadPictureHeader reads the start of the file, picks the format by content and hands the
 * open descriptor and those bytes to that format's reader. The PNG, BMP, PSD, PSP, WebP and GIF
 * readers need only the bytes; the JPEG and TIFF readers go on through the descriptor, since a
 * frame header or directory can lie far into the file. A reader that returns false may leave the
 * sides half filled, which ReadPictureHeader clears.
 */
#include "pipeline/formats/picture_header.h"

#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/format_table.h"

namespace sw {
namespace {

// Segments read before a JPEG's frame header; EXIF, profiles and comments come before it.
constexpr int kMaxJpegSegments = 256;
// Entries of a TIFF directory looked at for the picture's size.
constexpr std::uint64_t kMaxTiffEntries = 4096;

// pread leaves the file position alone, so readers can jump about freely. A short read counts as
// failure, so a structure cut off by the end of the file is not parsed; out may then be partly
// overwritten.
bool ReadAt(int fd, std::uint64_t at, std::uint8_t* out, std::size_t n) {
  return pread(fd, out, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

// Takes at most 4 bytes, as value has 32 bits: 01 02 gives 1 << 8 | 2 = 258.
std::uint32_t BigEndian(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

// Runs from the last byte down, so 01 02 gives 2 << 8 | 1 = 513.
std::uint32_t LittleEndian(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

}  // namespace

// Hops from segment to segment by their lengths until a frame header turns up. The cap on hops
// bounds the work on a long run of short segments; a fill byte uses up a hop too.
bool ReadJpegHeader(int fd, const std::uint8_t*, std::size_t, TPictureHeader& header) {
  std::array<std::uint8_t, 9> b{};
  if (!ReadAt(fd, 0, b.data(), 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
  std::uint64_t at = 2;
  for (int i = 0; i < kMaxJpegSegments; ++i) {
    if (!ReadAt(fd, at, b.data(), 4) || b[0] != 0xFF) return false;
    const int marker = b[1];
    if (marker == 0xFF) {  // fill byte
      // Moves by one byte only, because the second 0xFF may itself start the marker.
      ++at;
      continue;
    }
    // C4, C8 and CC lie within the range of frame markers but start no frame.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // After marker and length come one byte of sample precision, the height and then the width,
      // hence offsets 1 and 3.
      if (!ReadAt(fd, at + 4, b.data(), 5)) return false;
      header.height = BigEndian(b.data() + 1, 2);
      header.width = BigEndian(b.data() + 3, 2);
      header.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      return true;
    }
    if (marker == 0xDA || marker == 0xD9) return false;
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
    // followed by one at 20.
    at += 2 + BigEndian(b.data() + 2, 2);
  }
  return false;
}

bool ReadPngHeader(int, const std::uint8_t* head, std::size_t size, TPictureHeader& header) {
  // The 8-byte signature and the 4-byte chunk length put the chunk type at 12 and the sides at 16
  // and 20.
  if (size < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
  header.width = BigEndian(head + 16, 4);
  header.height = BigEndian(head + 20, 4);
  return true;
}

bool ReadBmpHeader(int, const std::uint8_t* head, std::size_t size, TPictureHeader& header) {
  if (size < 26) return false;
  const std::uint32_t infoSize = LittleEndian(head + 14, 4);
  // This oldest info header has unsigned 16-bit sides; the longer ones have signed 32-bit sides.
  if (infoSize == 12) {
    header.width = LittleEndian(head + 18, 2);
    header.height = LittleEndian(head + 20, 2);
    return true;
  }
  if (infoSize < 16) return false;
  header.width = static_cast<std::int32_t>(LittleEndian(head + 18, 4));
  // Negative for rows stored top-down.
  const std::int64_t height = static_cast<std::int32_t>(LittleEndian(head + 22, 4));
  // Negated in 64 bits, since the positive value of -2147483648 does not fit into 32.
  header.height = height < 0 ? -height : height;
  return true;
}

bool ReadTiffHeader(int fd, const std::uint8_t* head, std::size_t size, TPictureHeader& header) {
  if (size < 16) return false;
  const bool little = head[0] == 'I';
  const auto number = [little](const std::uint8_t* p, int bytes) -> std::uint64_t {
    if (bytes == 8) {
      const std::uint64_t low = little ? LittleEndian(p, 4) : BigEndian(p + 4, 4);
      const std::uint64_t high = little ? LittleEndian(p + 4, 4) : BigEndian(p, 4);
      return high << 32 | low;
    }
    return little ? LittleEndian(p, bytes) : BigEndian(p, bytes);
  };
  // 43 marks BigTIFF, whose offsets and entry count take 8 bytes instead of 4 and 2.
  const bool big = number(head + 2, 2) == 43;
  const std::uint64_t directory = big ? number(head + 8, 8) : number(head + 4, 4);
  const int countBytes = big ? 8 : 2;
  const std::size_t entryBytes = big ? 20 : 12;
  std::array<std::uint8_t, 20> b{};
  if (!ReadAt(fd, directory, b.data(), static_cast<std::size_t>(countBytes))) return false;
  const std::uint64_t entries = number(b.data(), countBytes);
  if (entries > kMaxTiffEntries) return false;
  bool width = false, height = false;
  for (std::uint64_t i = 0; i < entries && !(width && height); ++i) {
    if (!ReadAt(fd, directory + countBytes + i * entryBytes, b.data(), entryBytes)) return false;
    const auto tag = number(b.data(), 2);
    const auto type = number(b.data() + 2, 2);
    if (tag != 256 && tag != 257) continue;
    // Tag and type take 2 bytes each and the count 4 (BigTIFF 8), so the value starts at 8 or 12.
    const std::uint8_t* value = b.data() + (big ? 12 : 8);
    std::uint64_t v = 0;
    if (type == 3) {  // SHORT
      // A SHORT fills the first two bytes of the value field in either byte order.
      v = number(value, 2);
    } else if (type == 4) {  // LONG
      v = number(value, 4);
    } else if (type == 16 && big) {  // LONG8
      v = number(value, 8);
    } else {
      return false;
    }
    // Clamped so that a huge LONG8 cannot turn negative in the signed field.
    const auto side = static_cast<std::int64_t>(std::min<std::uint64_t>(v, INT64_MAX));
    (tag == 256 ? header.width : header.height) = side;
    (tag == 256 ? width : height) = true;
  }
  return width && height;
}

bool ReadPsdHeader(int, const std::uint8_t* head, std::size_t size, TPictureHeader& header) {
  if (size < 22) return false;
  header.height = BigEndian(head + 14, 4);
  header.width = BigEndian(head + 18, 4);
  return true;
}

bool ReadPspHeader(int, const std::uint8_t* head, std::size_t size, TPictureHeader& header) {
  // The file header (32 bytes of signature, the version) and then the image attributes block,
  // whose body starts with the sides (after its chunk size from version 4 on).
  if (size < 40) return false;
  const std::uint32_t major = LittleEndian(head + 32, 2);
  if (std::memcmp(head + 36, "~BK\0", 4) != 0 || LittleEndian(head + 40, 2) != 0) return false;
  // Both layouts come to 50: a 10-byte block header and a 4-byte chunk size, or a 14-byte block
  // header.
  const std::size_t sides = major >= 4 ? 36 + 10 + 4 : 36 + 14;
  if (size < sides + 8) return false;
  header.width = static_cast<std::int32_t>(LittleEndian(head + sides, 4));
  header.height = static_cast<std::int32_t>(LittleEndian(head + sides + 4, 4));
  return true;
}

bool ReadWebpHeader(int, const std::uint8_t* head, std::size_t size, TPictureHeader& header) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(head, size, &features) != VP8_STATUS_OK) return false;
  // The canvas of an animation, whose first frame is placed on it.
  header.width = features.width;
  header.height = features.height;
  return true;
}

bool ReadGifHeader(int, const std::uint8_t* head, std::size_t size, TPictureHeader& header) {
  if (size < 10) return false;
  header.width = LittleEndian(head + 6, 2);
  header.height = LittleEndian(head + 8, 2);
  return true;
}

TPictureHeader ReadPictureHeader(const std::string& fileName) {
  TPictureHeader header;
  std::string fault;
  const TFileDescriptor fd(OpenRegularFile(fileName, fault));
  struct stat st {};
  if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0) return header;
  header.fileBytes = static_cast<std::uint64_t>(st.st_size);
  std::array<std::uint8_t, kHeaderHeadBytes> head{};
  const ssize_t n = pread(fd.Get(), head.data(), head.size(), 0);
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  header.format = FormatByContent(head.data(), size);
  if (header.format == nullptr) {
    const auto slash = fileName.rfind('/');
    const auto dot = fileName.rfind('.');
    // A dot before the last slash belongs to a folder, as in "a.b/picture", and is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return header;
    header.format = FormatByExtension(fileName.substr(dot));
    return header;  // no signature: no header to read
  }
  if (header.format->readHeader != nullptr &&
      !header.format->readHeader(fd.Get(), head.data(), size, header)) {
    // Drops what a failed reader already stored, such as a TIFF width without a height; format and
    // fileBytes stay valid.
    header.width = header.height = 0;
    header.progressive = false;
  }
  return header;
}

}  // namespace sw
