#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sw {

class TBitmap32;
class TEncodeSteps;
class TimgData;

// The kind of file a job writes.
enum class OutputFormat { Jpeg, Webp, Avif };
// Every format, in the order choices show them.
constexpr OutputFormat kOutputFormats[] = {OutputFormat::Jpeg, OutputFormat::Webp,
                                           OutputFormat::Avif};

// Where a format keeps the source's metadata.
enum class MetadataContainer {
  JpegSegments,  // the kept APPn and comment segments in front of the picture
  Container,     // the EXIF block and the XMP packet in the file's own chunks or items
};

// What an encoder is handed: the picture, and the metadata store when metadata is kept.
struct TEncodeInput {
  const TBitmap32& picture;
  const TimgData* metadata = nullptr;  // nullptr: nothing kept
  bool internalJpeg = false;  // the internal encoder path, where the format has one
};

// One output format: everything the program knows about it is here. Every output is sRGB
// and carries no colour profile (pictures are converted to sRGB as they are read).
struct OutputFormatRow {
  OutputFormat format;
  const char* name;       // the value of the settings key and of the command line: "jpeg"
  const char* title;      // as the user reads it: "JPEG"; it names the quality caption too
  const char* extension;  // of output names: ".jpg"
  const char* mimeType;   // "image/jpeg"
  MetadataContainer metadata;
  // A source in this format that already fits may be written as it is ("KeepFitting").
  bool keepsFittingSource;
  // The "internal encoder" choice applies: its path has no optimised tables, so the size
  // search tries finals only.
  bool internalPath;
  // The encoder's working memory per pixel of the canvas, beyond the canvas.
  double encoderBytesPerPixel;
  // The encoder's steps for the size search.
  std::unique_ptr<TEncodeSteps> (*encoder)(const TEncodeInput& input);
  // The metadata bytes the encoder's file will hold for this store.
  std::int64_t (*metadataBytes)(const TimgData& metadata);
  // Decodes a written file as a viewer would (the preview shows it); throws sw::Error.
  void (*decode)(const std::uint8_t* data, std::size_t size, const std::string& name,
                 TBitmap32& picture);
};

// The row of a format.
const OutputFormatRow& OutputFormatOf(OutputFormat format);

// ".jpg", ".webp", ".avif": the extension of output names.
const char* OutputExtension(OutputFormat format);
// "jpeg", "webp", "avif": the value of the settings key and of the command line.
const char* OutputFormatName(OutputFormat format);
// The format of such a name in any letter case; false (format untouched) for any other text.
bool OutputFormatByName(const std::string& name, OutputFormat& format);

}  // namespace sw
