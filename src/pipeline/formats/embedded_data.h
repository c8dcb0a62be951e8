#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sw {

// What a reader finds beside the pixels. Readers of containers that carry an EXIF block
// (WebP, HEIF/AVIF) fill it in when the caller asks; the others leave it empty. The ICC
// profile is not here: FindEmbeddedProfile finds it in the file's bytes for every format.
struct TEmbeddedData {
  // The EXIF block from its TIFF header on ("II*\0" or "MM\0*"), without "Exif\0\0".
  std::vector<std::uint8_t> exif;
  // True when the reader has already turned and mirrored the picture as the container says
  // (HEIF), so the EXIF orientation must not be applied again.
  bool orientationApplied = false;
};

// Strips an optional "Exif\0\0" and checks that a TIFF header follows; empty when not.
std::vector<std::uint8_t> TiffPartOfExif(const std::uint8_t* data, std::size_t size);

}  // namespace sw
