#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pipeline/bitmap32.h"

namespace sw {

// GIF files (87a and 89a) through giflib: the first frame, placed on the logical screen,
// interlaced or not; its transparent colour and the screen outside the frame have alpha 0.
// On failure target is left as it was and sw::Error names the file and the fault.
void ReadGifFile(const std::string& fileName, TBitmap32& target);
void ReadGifMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target);

}  // namespace sw
