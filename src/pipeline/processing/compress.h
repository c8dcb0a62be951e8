#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pipeline/bitmap32.h"
#include "pipeline/processing/output_format.h"
#include "pipeline/processing/size_search.h"

namespace sw {

class TimgData;

// How one prepared picture is encoded.
struct CompressOptions {
  SizeLimit limit;            // "Reduce Quality to max." with its kilobytes, or a fixed quality
  bool retainExif = true;     // "Retain EXIF Data"
  bool internalJpeg = false;  // the internal encoder path (libjpeg's standard tables)
  OutputFormat format = OutputFormat::Jpeg;
};

struct CompressResult {
  int quality = 0;
  std::vector<std::uint8_t> bytes;  // the finished file at that quality
  std::int64_t metadataBytes = 0;   // of them, the kept metadata (segments, chunks or items)

  std::int64_t Size() const { return static_cast<std::int64_t>(bytes.size()); }
};

// Called after every encoding step with the file's size and the quality, for the labels.
using StepObserver = std::function<void(std::int64_t size, int quality)>;

// Encodes picture in memory at the fixed quality or at the highest quality the size search
// finds, and returns the chosen file. The kept metadata segments lead the file when hasExif
// and retainExif (the EXIF picture size then follows the picture; the thumbnail is made anew from picture
// and, under a size limit, dropped when the metadata would take more than a quarter of it). With the codec adapter the
// search steps use the standard Huffman tables on a quarter of the rows of a tall picture,
// scaled up, and only the last steps encode the whole picture with optimised ones
// (SearchQualityWithTrials); the internal path has no optimised tables. WebP and AVIF search
// the same way with their own steps (webp_encoder, avif_encoder): trials on a sample of the
// rows with a fast setting, finals with the best one, the EXIF block and the XMP packet in
// the container (IPTC and comment segments have no place there). Nothing is written.
// The JPEG encoder's steps (libjpeg with optimised tables, or the internal path).
std::unique_ptr<TEncodeSteps> JpegSteps(const TEncodeInput& input);

CompressResult CompressPicture(const TBitmap32& picture, TimgData& metadata, bool hasExif,
                               const CompressOptions& options, const StepObserver& onStep = {});

}  // namespace sw
