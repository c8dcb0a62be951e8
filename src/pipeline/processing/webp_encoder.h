#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pipeline/bitmap32.h"
#include "pipeline/processing/encode_steps.h"

namespace sw {

// Lossy WebP (libwebp, YUV 4:2:0, opaque) of picture at quality 0..100 with libwebp's method
// 0 (fastest) to 6 (smallest); metadata that is not empty goes into EXIF, XMP and ICCP
// chunks under a VP8X header. Throws sw::Error when libwebp fails (out of memory, a picture
// larger than 16383 pixels on a side).
std::vector<std::uint8_t> EncodeWebp(const TBitmap32& picture, int quality, int method,
                                     const TContainerMetadata& metadata);

// The size search's steps in WebP: trials encode a sample of the rows with a fast method,
// final steps the whole picture with the best one (see CompressPicture). The picture must
// outlive the steps.
std::unique_ptr<TEncodeSteps> WebpSteps(const TBitmap32& picture, TContainerMetadata metadata);

}  // namespace sw
