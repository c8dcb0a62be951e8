#pragma once

// The ICC profile embedded in a picture file, found by the file's content rather than its
// name, so that it works whatever reader decodes the pixels. Every length and offset in the
// file is checked before it is used; a damaged or incomplete profile container gives no
// profile and a short description of the damage instead.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sw {

struct TEmbeddedProfile {
  std::vector<std::uint8_t> data;  // the profile's bytes; empty when the file carries none
  std::string problem;             // why a profile the file announces could not be taken
};

// Largest profile we take; real profiles stay far below (a large CMYK profile is ~4 MB).
constexpr std::size_t kMaxProfileBytes = 16u << 20;

// Looks for the profile of a JPEG (APP2 "ICC_PROFILE" chunks in sequence order), PNG (iCCP,
// zlib), TIFF (tag 34675 of the first IFD), PSD (image resource 1039), WebP (ICCP chunk) or
// HEIF/AVIF (the first "colr" property of type "prof" or "rICC"). Never throws.
TEmbeddedProfile FindEmbeddedProfile(const std::uint8_t* data, std::size_t size);

}  // namespace sw
