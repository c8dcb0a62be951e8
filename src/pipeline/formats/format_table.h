#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/embedded_data.h"
#include "pipeline/formats/picture_header.h"

namespace sw {

// Where the metadata store finds a format's EXIF data.
enum class TMetadataSource {
  kNone,          // the format carries none that we keep
  kJpegSegments,  // APP0/APP1/APP13/COM segments in front of the picture data
  kTiffTags,      // the file itself is a TIFF structure
  kReader,        // the reader hands the EXIF block over in TEmbeddedData
};

// How a format's picture is turned upright.
enum class TOrientationSource {
  kNone,       // not at all, or inside the reader
  kExif,       // by the EXIF orientation, as for JPEG
  kContainer,  // the reader applies the container's rotation and mirroring
};

using TFileReader = void (*)(const std::string& fileName, TBitmap32& target,
                             TEmbeddedData* embedded);
using TMemoryReader = void (*)(const std::uint8_t* data, std::size_t size,
                               const std::string& nameForErrors, TBitmap32& target,
                               TEmbeddedData* embedded);

// One row per picture format. Every place that asks "which formats, which reader" reads
// this table: loading, the supported-extension test, the metadata store, the open dialog,
// the fuzz targets and the tests.
struct TPictureFormat {
  const char* name;                     // for the open dialog: "JPEG", "WebP", ...
  std::vector<std::string> extensions;  // with dot, in capitals; the first is the usual one
  // True when the first bytes of a file (at most kMagicBytes) are this format's signature.
  bool (*matches)(const std::uint8_t* head, std::size_t size);
  TFileReader readFile;
  TMemoryReader readMemory;
  const char* fuzzTarget;  // fuzz/<fuzzTarget>_fuzzer replays fuzz/corpus/<fuzzTarget>/
  TMetadataSource metadata;
  TOrientationSource orientation;
  // The size the header declares, read without decoding (ReadPictureHeader).
  THeaderReader readHeader;
  // Pictures of the decoded size its loading holds at once: the reader's own buffers
  // (libheif's and libwebp's decoded planes, TIFF and PSD rows and channels) and a turn by
  // EXIF, which makes a turned copy.
  double loadedCopies = 2;
  // Its decoding time follows the pixels its frame header declares (weighed by the kind of
  // frame), not its bytes.
  bool costByFrame = false;
};

// How many leading bytes the signature tests look at.
constexpr std::size_t kMagicBytes = 32;

const std::vector<TPictureFormat>& PictureFormats();

// The format whose signature the bytes carry, or nullptr.
const TPictureFormat* FormatByContent(const std::uint8_t* head, std::size_t size);
// The format that lists the extension (with dot, any case), or nullptr.
const TPictureFormat* FormatByExtension(const std::string& extension);
// The format by the file's first bytes; when they match none (or the file cannot be read),
// the format its extension names; else nullptr. A PNG named ".jpg" is a PNG.
const TPictureFormat* FormatOfFile(const std::string& fileName);
// The row whose fuzz target has that name, or nullptr.
const TPictureFormat* FormatByFuzzTarget(const std::string& fuzzTarget);

// Every extension of every format, in table order, with dot, in capitals.
std::vector<std::string> AllPictureExtensions();

}  // namespace sw
