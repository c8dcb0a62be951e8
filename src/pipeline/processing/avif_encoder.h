#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pipeline/bitmap32.h"
#include "pipeline/processing/encode_steps.h"

namespace sw {

// AVIF through libheif's AV1 encoder (libaom), 8 bits, opaque. Quality 0..100 maps onto the
// encoder's 64 quantiser levels; speed is libaom's cpu-used, 0 (slowest) to 9. Metadata that
// is not empty goes in as libheif's EXIF and XMP items and the ICC profile as the picture's
// colour profile. Throws sw::Error when libheif has no AV1 encoder or fails.
std::vector<std::uint8_t> EncodeAvif(const TBitmap32& picture, int quality, int speed,
                                     const TContainerMetadata& metadata);

// The quantiser level (0 best .. 63) a quality gives; qualities of one level give one file.
int AvifLevel(int quality);

// The size search's steps in AVIF: trials encode a sample of the rows at a fast speed, final
// steps the whole picture at the chosen one; a step at a quality whose level was encoded
// already reuses that size and file. The picture must outlive the steps.
std::unique_ptr<TEncodeSteps> AvifSteps(const TBitmap32& picture, TContainerMetadata metadata);

}  // namespace sw
