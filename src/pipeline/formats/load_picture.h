#pragma once

#include <string>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw {

class TimgData;

struct LoadResult {
  bool known = false;    // the extension names a supported type; otherwise nothing was read
  bool hasExif = false;  // the file has metadata segments
  std::string extension;  // the file's extension with its dot, in capitals
  // What the picture was read with but not as the file asked ("<file>": colour profile
  // ignored (...)); the picture is usable.
  std::vector<std::string> warnings;
};

// The extension of the file-name part of path, with its dot, in capitals ("" for none).
std::string UpperExtension(const std::string& path);

// True for the extensions (with dot, in capitals) that LoadPicture has a reader for.
bool IsSupportedExtension(const std::string& upperExtension);

// Reads a picture file, chosen by its extension, into picture and its metadata into metadata;
// converts it into sRGB by the file's embedded colour profile (ApplyEmbeddedProfile);
// turns JPEG pictures upright by their EXIF orientation (3, 6, 8), setting the kept
// orientation to 1. Reader errors propagate; for an unknown extension picture is untouched.
LoadResult LoadPicture(const std::string& fileName, bool internalJpeg, TBitmap32& picture,
                       TimgData& metadata);

}  // namespace sw
