#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw {

class TimgData;

struct LoadResult {
  // A reader was found (by content, else by extension); otherwise nothing was read.
  bool known = false;
  bool hasExif = false;   // the file has metadata segments
  std::string extension;  // the file's extension with its dot, in capitals
  std::string format;     // the name of the format that read the file ("JPEG", "WebP", ...)
  // What the picture was read with but not as the file asked ("<file>": colour profile
  // ignored (...)); the picture is usable.
  std::vector<std::string> warnings;
  // The picture's size as the file holds it, upright; the picture itself may be smaller when
  // the hint allowed shrinking on load.
  int width = 0;
  int height = 0;
  // The EXIF orientation the file gave (0 when it has none), before the picture was turned
  // and the kept value set to 1.
  int orientation = 0;
};

// What the caller will do with the picture. minimumSize is asked with the upright size the
// file holds, and answers the smallest upright size the caller can use; a JPEG is then
// decoded at 1/8, 1/4, 1/2 or 3/4 of its size when that still covers it. Empty: full size.
struct LoadHint {
  std::function<std::pair<int, int>(int width, int height)> minimumSize;
};

// The extension of the file-name part of path, with its dot, in capitals ("" for none).
std::string UpperExtension(const std::string& path);

// True for the extensions (with dot, any case) that a row of the format table lists.
bool IsSupportedExtension(const std::string& upperExtension);

// Reads a picture file into picture and its metadata into metadata. The reader is chosen by
// the file's first bytes (a PNG named ".jpg" loads as PNG), else by its extension. The
// picture is converted into sRGB by the file's embedded colour profile (ApplyPictureProfile),
// then turned upright as its format says: JPEG and WebP by their EXIF orientation (all eight
// values, mirrored ones included; the kept orientation becomes 1), TIFF by its Orientation
// tag inside the reader, HEIF and AVIF by their container (the kept EXIF orientation becomes
// 1). A JPEG decoded smaller for the hint is asked for a size in its stored orientation. Reader errors propagate; when no reader applies, picture is
// untouched and known is false.
LoadResult LoadPicture(const std::string& fileName, bool internalJpeg, TBitmap32& picture,
                       TimgData& metadata, const LoadHint& hint = {});

}  // namespace sw
