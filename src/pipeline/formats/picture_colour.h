#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/embedded_data.h"

namespace sw {

// The ICC profile a picture file carries, read before the picture so that the reader of a
// CMYK file knows to keep the ink for it.
struct TPictureProfile {
  std::vector<std::uint8_t> data;  // empty: the file carries none (or it is damaged)
  std::string problem;             // why a profile the file announces cannot be used
  bool cmyk = false;               // the profile describes CMYK colours
};

// Never throws; a file that cannot be read gives no profile (the reader says why).
TPictureProfile ReadPictureProfile(const std::string& fileName);

// Brings a freshly decoded picture into sRGB by its file's profile: RGB and grey pictures
// through ConvertToSrgb; CMYK pictures through their own CMYK profile from the ink the reader
// kept in embedded (TIFF, Photoshop: ink, laid out like the picture, alpha taken from the
// picture, then what the reader prints over the ink printed again) or,
// for a CMYK JPEG, decoded again as ink, because the readers' plain ink-to-RGB rule ignores
// the profile. Runs before any turn or resize. A profile that is damaged or does not fit the
// picture leaves the picture as decoded and adds "<file>": colour profile ignored (<why>) to
// warnings. Never throws.
void ApplyPictureProfile(const std::string& fileName, const TPictureProfile& profile,
                         const TEmbeddedData& embedded, TBitmap32& picture,
                         std::vector<std::string>& warnings);

}  // namespace sw
