#pragma once

#include <string>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw {

// Brings a freshly decoded picture into sRGB by the ICC profile embedded in its file: RGB
// and grey pictures through ConvertToSrgb; a CMYK JPEG is decoded again as ink and taken
// through its own CMYK profile, because the readers' plain ink-to-RGB rule ignores it.
// Runs before any turn or resize. A profile that is damaged or does not fit the picture
// leaves the picture as decoded and adds "<file>": colour profile ignored (<why>) to
// warnings. Never throws.
void ApplyEmbeddedProfile(const std::string& fileName, TBitmap32& picture,
                          std::vector<std::string>& warnings);

}  // namespace sw
