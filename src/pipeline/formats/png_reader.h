#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pipeline/bitmap32.h"

namespace sw {

// PNG files of every colour type and bit depth, interlaced or not, with tRNS
// transparency; 16-bit samples are reduced to 8 and gamma is ignored.
// On failure target is left as it was and sw::Error names the file and the fault.
void ReadPngFile(const std::string& fileName, TBitmap32& target);
void ReadPngMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target);

}  // namespace sw
