#include "pipeline/processing/compress.h"

#include <memory>

#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_image.h"
#include "pipeline/formats/metadata.h"

namespace sw {

EncodeStep MakeWorkFileEncoder(const TBitmap32& view, TimgData& metadata, bool hasExif,
                               const CompressOptions& options, const std::string& workFile) {
  const bool retain = hasExif && options.retainExif;
  if (retain) {
    // The thumbnail shows the picture as written: turned, cropped and resized.
    metadata.RenewThumbnail(view);
    // Metadata may take a quarter of the limit; the thumbnail is the first to go.
    if (options.limit.Applies()) {
      metadata.FitBudget(static_cast<std::size_t>(options.limit.limitKB) * 1024 / 4);
    }
  }
  if (!options.internalJpeg) {
    return [&view, &metadata, retain, workFile](int quality) {
      if (retain) {
        metadata.WriteExifJpeg(view, quality, true, workFile);
      } else {
        WriteJpegFile(view, workFile, quality);
      }
      return FileSizeOf(workFile);
    };
  }
  // The internal path takes its 24-bit copy of the view once and recompresses it per step.
  auto jpeg = std::make_shared<TJPEGImage>();
  jpeg->Assign(view);
  return [jpeg, &metadata, retain, workFile](int quality) {
    jpeg->CompressionQuality = quality;
    jpeg->Compress();
    if (retain) {
      metadata.WriteExifJpeg(*jpeg, workFile, true);
    } else {
      jpeg->SaveToFile(workFile);
    }
    return FileSizeOf(workFile);
  };
}

CompressResult CompressToWorkFile(TBitmap32& view, TimgData& metadata, bool hasExif,
                                  const CompressOptions& options, const std::string& workFile,
                                  const StepObserver& onStep) {
  CompressResult result;
  {
    const EncodeStep write = MakeWorkFileEncoder(view, metadata, hasExif, options, workFile);
    result.quality = SearchQuality(options.limit, [&](int quality) {
      result.size = write(quality);
      if (onStep) onStep(result.size, quality);
      return result.size;
    });
  }
  result.metadataBytes = hasExif && options.retainExif ? metadata.KeptBytes() : 0;
  if (options.internalJpeg) {
    TJPEGImage decoded;
    decoded.LoadFromFile(workFile);
    decoded.DecodeTo(view);
  } else {
    ReadJpegFile(&view, workFile);
  }
  return result;
}

}  // namespace sw
