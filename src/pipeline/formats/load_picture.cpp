#include "pipeline/formats/load_picture.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "pipeline/colour/colour_profile.h"
#include "pipeline/formats/format_table.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_image.h"
#include "pipeline/formats/jpeg_lib.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/picture_colour.h"

namespace sw {
namespace {

// The EXIF orientation as stored, 0 when there is none or it cannot be read.
int StoredOrientation(const TimgData& metadata) {
  try {
    const TimgData::TTagEntry tag = metadata.FindTag("Orientation");
    std::uint32_t value = 0;
    if (tag.found && metadata.TagNumber(tag, value)) return static_cast<int>(value & 0xFFFF);
  } catch (const std::exception&) {
  }
  return 0;
}

// The kept orientation becomes 1, so that viewers do not turn the written picture again.
void MarkUpright(TimgData& metadata) {
  const TimgData::TTagEntry tag = metadata.FindTag("Orientation");
  std::uint32_t value = 0;
  if (tag.found && metadata.TagNumber(tag, value) && value != 1) metadata.SetTagNumber(tag, 1);
}

// Turns and mirrors the picture as viewers show it for its EXIF orientation (all eight
// values); a picture without a usable orientation is left alone.
void TurnUpright(TBitmap32& picture, TimgData& metadata, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  try {
    ApplyOrientation(picture, orientation);
    MarkUpright(metadata);
  } catch (const std::exception&) {
    // The picture then stays as decoded.
  }
}

// Orientations 5 to 8 put the stored rows upright as columns: width and height swap.
bool TurnsSideways(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// The decoder's size request for the hint, in the file's own orientation; it also records the
// upright size the file holds.
jpeg::TSizeRequest ScaleRequest(const LoadHint& hint, int orientation, LoadResult& result) {
  const bool sideways = TurnsSideways(orientation);
  return [&hint, sideways, &result](int width, int height) {
    result.width = sideways ? height : width;
    result.height = sideways ? width : height;
    if (!hint.minimumSize) return jpeg::TMinimumSize{};
    const auto [w, h] = hint.minimumSize(result.width, result.height);
    return sideways ? jpeg::TMinimumSize{h, w} : jpeg::TMinimumSize{w, h};
  };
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
  return FormatByExtension(ext) != nullptr;
}

LoadResult LoadPicture(const std::string& fileName, bool internalJpeg, TBitmap32& picture,
                       TimgData& metadata, const LoadHint& hint) {
  LoadResult result;
  result.hasExif = metadata.ReadMetadata(fileName);
  result.extension = UpperExtension(fileName);
  const TPictureFormat* format = FormatOfFile(fileName);
  if (format == nullptr) return result;
  result.known = true;
  result.format = format->name;
  const TPictureProfile profile = ReadPictureProfile(fileName);
  TEmbeddedData embedded;
  embedded.wantInk = profile.cmyk;
  const bool libraryJpeg = !internalJpeg && format->metadata == TMetadataSource::kJpegSegments;
  // A JPEG with an RGB profile is converted batch by batch as the decoder writes the rows,
  // while they are still in the cache; a profile that is ignored takes the path below, which
  // gives the warning.
  jpeg::TRowHook convertRows;
  bool convertedInRows = false;
  if (libraryJpeg && !profile.cmyk && profile.problem.empty() && !profile.data.empty()) {
    try {
      TSrgbRows rows = PrepareSrgbRows(profile.data.data(), profile.data.size());
      convertedInRows = rows.problem.empty();
      convertRows = std::move(rows.convert);
    } catch (const std::exception&) {
      convertedInRows = false;
    }
  }
  if (internalJpeg && format->metadata == TMetadataSource::kJpegSegments) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(fileName);
    jpeg.DecodeTo(picture);
  } else if (libraryJpeg) {
    ReadJpegData(&picture, fileName, ScaleRequest(hint, StoredOrientation(metadata), result),
                 convertRows);
  } else {
    format->readFile(fileName, picture, &embedded);
  }
  if (format->metadata == TMetadataSource::kReader && !embedded.exif.empty()) {
    result.hasExif = metadata.KeepExif(embedded.exif);
  }
  // Colours before the turn: a CMYK picture may be decoded again for its profile.
  if (!convertedInRows) ApplyPictureProfile(fileName, profile, embedded, picture, result.warnings);
  embedded.ink = TBitmap32();
  embedded.printOverInk = nullptr;
  result.orientation = StoredOrientation(metadata);
  if (format->orientation == TOrientationSource::kExif) {
    TurnUpright(picture, metadata, result.orientation);
  } else if (format->orientation == TOrientationSource::kContainer) {
    MarkUpright(metadata);
  }
  if (result.width == 0 && !picture.Empty()) {
    result.width = picture.Width();
    result.height = picture.Height();
  }
  return result;
}

}  // namespace sw
