#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pipeline/bitmap32.h"

namespace sw {

// Windows and OS/2 bitmaps: 1, 4, 8, 16, 24 and 32 bits per pixel, RLE4 and RLE8,
// bit-field masks (with alpha from V4/V5 headers), bottom-up and top-down rows.
// On failure target is left as it was and sw::Error names the file and the fault.
void ReadBmpFile(const std::string& fileName, TBitmap32& target);
void ReadBmpMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target);

}  // namespace sw
