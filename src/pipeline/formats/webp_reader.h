#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/embedded_data.h"

namespace sw {

// WebP files, lossy or lossless, with or without alpha; of an animation the first frame,
// composed on its canvas. embedded, when given, receives the EXIF block.
// On failure target is left as it was and sw::Error names the file and the fault.
void ReadWebpFile(const std::string& fileName, TBitmap32& target,
                  TEmbeddedData* embedded = nullptr);
void ReadWebpMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    TBitmap32& target, TEmbeddedData* embedded = nullptr);


}  // namespace sw
