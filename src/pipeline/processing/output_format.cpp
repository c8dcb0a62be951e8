/*
 * Keeps one constant table with a row for each output format, joining its names, encoder, metadata
 * count and decoder. Callers look a row up by enum value or by name and then call through its
 * function pointers, so they need no switch on the format. Small adapters above the table bring
 * the codecs' differing functions to the signatures a row expects.
 */
#include "pipeline/processing/output_format.h"

#include <cctype>

#include "pipeline/formats/heif_child.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/webp_reader.h"
#include "pipeline/processing/avif_encoder.h"
#include "pipeline/processing/compress.h"
#include "pipeline/processing/encode_steps.h"
#include "pipeline/processing/webp_encoder.h"

namespace sw {
namespace {

// A null store gives a default container, so the WebP and AVIF rows hand their encoders a
// container whether or not metadata is kept.
TContainerMetadata ContainerOf(const TEncodeInput& input) {
  TContainerMetadata container;
  if (input.metadata != nullptr) container = ContainerMetadataOf(*input.metadata);
  return container;
}

std::int64_t ContainerBytes(const TimgData& metadata) {
  return static_cast<std::int64_t>(ContainerMetadataOf(metadata).Bytes());
}

std::int64_t SegmentBytes(const TimgData& metadata) {
  return static_cast<std::int64_t>(metadata.KeptBytes());
}

void DecodeJpeg(const std::uint8_t* data, std::size_t size, const std::string& name,
                TBitmap32& picture) {
  ReadJpegMemory(data, size, name, picture);
}

void DecodeWebp(const std::uint8_t* data, std::size_t size, const std::string& name,
                TBitmap32& picture) {
  ReadWebpMemory(data, size, name, picture);
}

// The file is our own encoder's: decoded in this process, where a file from elsewhere goes to
// the decoder's own process.
void DecodeAvif(const std::uint8_t* data, std::size_t size, const std::string& name,
                TBitmap32& picture) {
  DecodeHeifInProcess(data, size, name, picture, nullptr);
}

// Rows are filled by position, so a value must stand where OutputFormatRow declares it; the two
// neighbouring bools would swap without a compile error. The JPEG row stays first because
// OutputFormatOf falls back to it.
const OutputFormatRow kFormats[] = {
    {OutputFormat::Jpeg, "jpeg", "JPEG", ".jpg", "image/jpeg", MetadataContainer::JpegSegments,
     true, true, 3.5, JpegSteps, SegmentBytes, DecodeJpeg},
    {OutputFormat::Webp, "webp", "WebP", ".webp", "image/webp", MetadataContainer::Container,
     false, false, 14, [](const TEncodeInput& in) { return WebpSteps(in.picture, ContainerOf(in)); },
     ContainerBytes, DecodeWebp},
    {OutputFormat::Avif, "avif", "AVIF", ".avif", "image/avif", MetadataContainer::Container,
     false, false, 24, [](const TEncodeInput& in) { return AvifSteps(in.picture, ContainerOf(in)); },
     ContainerBytes, DecodeAvif},
};

}  // namespace

const OutputFormatRow& OutputFormatOf(OutputFormat format) {
  for (const auto& f : kFormats) {
    if (f.format == format) return f;
  }
  return kFormats[0];
}

const char* OutputExtension(OutputFormat format) { return OutputFormatOf(format).extension; }

const char* OutputFormatName(OutputFormat format) { return OutputFormatOf(format).name; }

bool OutputFormatByName(const std::string& name, OutputFormat& format) {
  std::string lower;
  // tolower is undefined for most negative values, which a plain char may hold, hence the unsigned
  // char. "WebP" becomes "webp" and matches; ".webp" does not.
  for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& f : kFormats) {
    if (lower == f.name) {
      format = f.format;
      return true;
    }
  }
  return false;
}

}  // namespace sw
