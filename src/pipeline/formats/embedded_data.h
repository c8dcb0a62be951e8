#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw {

// The ink of one CMYK pixel in a word whose bytes lie in memory as cyan, magenta, yellow,
// black (0 = no ink, 255 = full ink), so that rows of such words are plain CMYK bytes.
constexpr TColor32 InkWord(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
  if constexpr (std::endian::native == std::endian::little) {
    return TColor32{c} | TColor32{m} << 8 | TColor32{y} << 16 | TColor32{k} << 24;
  } else {
    return TColor32{c} << 24 | TColor32{m} << 16 | TColor32{y} << 8 | TColor32{k};
  }
}

// What a reader finds beside the pixels. Readers of containers that carry an EXIF block
// (WebP, HEIF/AVIF) fill it in when the caller asks; the others leave it empty. The ICC
// profile is not here: FindEmbeddedProfile finds it in the file's bytes for every format.
struct TEmbeddedData {
  // The EXIF block from its TIFF header on ("II*\0" or "MM\0*"), without "Exif\0\0".
  std::vector<std::uint8_t> exif;
  // True when the reader has already turned and mirrored the picture as the container says
  // (HEIF), so the EXIF orientation must not be applied again.
  bool orientationApplied = false;
  // Set by the caller when the file carries a CMYK colour profile: readers of CMYK pictures
  // (TIFF, Photoshop) then also keep the ink of every pixel in ink (InkWord, laid out and
  // turned like the picture), so that the profile can convert it. Left empty otherwise.
  bool wantInk = false;
  TBitmap32 ink;
  // What the reader prints over the colours of the ink once the profile has converted them
  // (Photoshop's spot inks, which no CMYK profile describes); empty when nothing is.
  std::function<void(TBitmap32&)> printOverInk;
};

// Strips an optional "Exif\0\0" and checks that a TIFF header follows; empty when not.
std::vector<std::uint8_t> TiffPartOfExif(const std::uint8_t* data, std::size_t size);

}  // namespace sw
