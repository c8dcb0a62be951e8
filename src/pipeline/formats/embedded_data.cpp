/*
 * Recognises a TIFF header by its byte-order mark and magic number and returns a copy from there
 * on, independent of the caller's buffer.
 */
#include "pipeline/formats/embedded_data.h"

#include <cstring>

namespace sw {

std::vector<std::uint8_t> TiffPartOfExif(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return {};
  if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
    data += 6;
    size -= 6;
  }
  if (size < 8) return {};
  const bool tiff = std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0;
  if (!tiff) return {};
  return {data, data + size};
}

}  // namespace sw
