#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/embedded_data.h"

namespace sw {

// The first picture of a TIFF file, whatever its layout (strips or tiles), compression
// and colour model, through libtiff; deeper samples are reduced to 8 bits, CMYK and Lab
// converted to RGB, and the Orientation tag applied as viewers apply it. With
// embedded->wantInk, a CMYK picture's ink is kept in embedded->ink as well.
// On failure target is left as it was and sw::Error names the file and the fault.
void ReadTiffFile(const std::string& fileName, TBitmap32& target,
                  TEmbeddedData* embedded = nullptr);
void ReadTiffMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    TBitmap32& target, TEmbeddedData* embedded = nullptr);

}  // namespace sw
