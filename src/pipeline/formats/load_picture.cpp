#include "pipeline/formats/load_picture.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "pipeline/formats/bmp_reader.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_image.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/picture_colour.h"
#include "pipeline/formats/png_reader.h"
#include "pipeline/formats/psd_reader.h"
#include "pipeline/formats/psp_reader.h"
#include "pipeline/formats/tiff_reader.h"

namespace sw {
namespace {

// Turns the picture upright when the EXIF orientation asks for a turn; mirrored orientations
// stay as they are. A picture without usable orientation data is left alone.
void TurnUpright(TBitmap32& picture, TimgData& metadata) {
  try {
    const TimgData::TTagEntry tag = metadata.FindTag("Orientation");
    std::uint32_t value = 0;
    if (!tag.found || !metadata.TagNumber(tag, value)) return;
    switch (value) {
      case 3: picture.Rotate180(); break;
      case 6: picture.Rotate90(); break;
      case 8: picture.Rotate270(); break;
      default: return;
    }
    metadata.WriteExifWord(1, tag.position);
  } catch (const std::exception&) {
    // The picture then stays as decoded.
  }
}

}  // namespace

std::string UpperExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ext;
}

bool IsSupportedExtension(const std::string& ext) {
  static const char* const kSupported[] = {".BMP", ".JPG", ".JPEG", ".PNG", ".TIF",
                                           ".TIFF", ".PSD", ".PDD", ".PSP", ".PSPIMAGE"};
  return std::any_of(std::begin(kSupported), std::end(kSupported),
                     [&](const char* known) { return ext == known; });
}

LoadResult LoadPicture(const std::string& fileName, bool internalJpeg, TBitmap32& picture,
                       TimgData& metadata) {
  LoadResult result;
  result.hasExif = metadata.ReadMetadata(fileName);
  result.extension = UpperExtension(fileName);
  const std::string& ext = result.extension;
  result.known = true;
  if (ext == ".BMP") {
    ReadBmpFile(fileName, picture);
  } else if (ext == ".JPG" || ext == ".JPEG") {
    if (internalJpeg) {
      TJPEGImage jpeg;
      jpeg.LoadFromFile(fileName);
      jpeg.DecodeTo(picture);
    } else {
      ReadJpegFile(&picture, fileName);
    }
    // Colours before the turn: a CMYK picture may be decoded again for its profile.
    ApplyEmbeddedProfile(fileName, picture, result.warnings);
    TurnUpright(picture, metadata);
  } else if (ext == ".PNG") {
    ReadPngFile(fileName, picture);
  } else if (ext == ".TIF" || ext == ".TIFF") {
    ReadTiffFile(fileName, picture);
  } else if (ext == ".PSD" || ext == ".PDD") {
    ReadPsdFile(fileName, picture);
  } else if (ext == ".PSP" || ext == ".PSPIMAGE") {
    ReadPspFile(fileName, picture);
  } else {
    result.known = false;
  }
  if (result.known && ext != ".JPG" && ext != ".JPEG") {
    ApplyEmbeddedProfile(fileName, picture, result.warnings);
  }
  return result;
}

}  // namespace sw
