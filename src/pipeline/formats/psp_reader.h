#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pipeline/bitmap32.h"

namespace sw {

// Paint Shop Pro files (PSP, PSPIMAGE) of file format versions 3 and later: the full-size
// composite picture when the file holds one, otherwise the visible raster layers merged;
// 1-, 4- and 8-bit paletted or grey and 24-bit colour, with transparency masks; channels
// uncompressed, RLE or LZ77.
// On failure target is left as it was and sw::Error names the file and the fault.
void ReadPspFile(const std::string& fileName, TBitmap32& target);
void ReadPspMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target);

}  // namespace sw
