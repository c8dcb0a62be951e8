#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/embedded_data.h"

namespace sw {

// HEIF files through libheif: HEIC (HEVC-coded, as phones write them) and AVIF (AV1-coded).
// The primary picture is read with the container's crop, rotation and mirroring applied,
// alpha kept; deeper samples are reduced to 8 bits. embedded, when given, receives the EXIF
// block, with orientationApplied set.
// On failure target is left as it was and sw::Error names the file and the fault.
void ReadHeifFile(const std::string& fileName, TBitmap32& target,
                  TEmbeddedData* embedded = nullptr);
void ReadHeifMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    TBitmap32& target, TEmbeddedData* embedded = nullptr);

}  // namespace sw
