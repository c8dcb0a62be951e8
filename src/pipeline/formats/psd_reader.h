#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/embedded_data.h"

namespace sw {

// Photoshop (PSD) and PhotoDeluxe (PDD) files: the merged picture in bitmap, grey,
// duotone, indexed, RGB and CMYK modes at 1, 8 and 16 bits per channel, raw or RLE.
// With embedded->wantInk, a CMYK picture's ink is kept in embedded->ink as well (not when
// spot inks are printed over it).
// On failure target is left as it was and sw::Error names the file and the fault.
void ReadPsdFile(const std::string& fileName, TBitmap32& target,
                 TEmbeddedData* embedded = nullptr);
void ReadPsdMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target, TEmbeddedData* embedded = nullptr);

}  // namespace sw
