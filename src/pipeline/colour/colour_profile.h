#pragma once

// Colour management on lcms2: pictures leave the readers in the colours of the profile
// their file carries and are turned into sRGB here, before anything else touches them, so
// that the output (which carries no profile and is therefore read as sRGB everywhere) and
// the preview show the colours the author saw.
//
// A profile that lcms2 cannot parse, or that does not fit the picture, is ignored: the
// picture stays as decoded and the caller gets a warning. Transforms are cached by profile,
// so a batch of photos from one camera builds its transform once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw {

// Converts an RGB or grey picture (alpha kept) from the colours of profile into sRGB.
// Returns "" when the picture was converted or needed no conversion (the profile describes
// sRGB), otherwise why the profile was ignored; picture is then unchanged.
std::string ConvertToSrgb(TBitmap32& picture, const std::uint8_t* profile, std::size_t size);

// ConvertToSrgb prepared once and run on pixels as a decoder delivers them, while they are
// still in the cache; the same result as ConvertToSrgb on the whole picture. convert is empty
// when there is nothing to do: the profile describes sRGB, or it is ignored (problem says
// why, as ConvertToSrgb's answer would).
struct TSrgbRows {
  std::string problem;
  std::function<void(TColor32* pixels, std::size_t count)> convert;
};
TSrgbRows PrepareSrgbRows(const std::uint8_t* profile, std::size_t size);

// Converts CMYK ink (4 bytes per pixel: C, M, Y, K; inverted: Adobe style, 255 = no ink)
// through a CMYK profile into an opaque sRGB picture. Returns "" on success, otherwise why
// the profile was ignored; picture is then unchanged.
std::string InkToSrgb(const std::uint8_t* ink, std::size_t inkSize, int width, int height,
                      bool inverted, const std::uint8_t* profile, std::size_t size,
                      TBitmap32& picture);

// True when profile parses as an ICC profile of CMYK colours.
bool IsCmykProfile(const std::uint8_t* profile, std::size_t size);

// Forgets the cached transforms (tests and benchmarks measure a first conversion with it).
void ClearColourTransformCache();

}  // namespace sw
