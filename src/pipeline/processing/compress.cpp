#include "pipeline/processing/compress.h"

#include <map>

#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_image.h"
#include "pipeline/formats/metadata.h"

namespace sw {
namespace {

// The encoding steps of one picture. The final steps keep their files by quality, so that the
// chosen file is never encoded twice.
class TEncoder {
 public:
  TEncoder(const TBitmap32& picture, TimgData& metadata, bool retain, bool internalJpeg)
      : picture_(picture), metadata_(metadata), retain_(retain), internal_(internalJpeg) {
    if (retain_ && !metadata_.Tags().empty()) {
      metadata_.AdjustExifSize(picture_.Height(), picture_.Width());
    }
    if (internal_) internalImage_.Assign(picture_);
  }

  std::int64_t Trial(int quality) { return Encode(quality, false, trial_); }
  std::int64_t Final(int quality) { return Encode(quality, true, finals_[quality]); }
  std::vector<std::uint8_t> Take(int quality) { return std::move(finals_[quality]); }

 private:
  std::int64_t Encode(int quality, bool optimize, std::vector<std::uint8_t>& out) {
    if (internal_) {
      internalImage_.CompressionQuality = quality;
      internalImage_.Compress();
      Assemble(internalImage_.Data(), out);
    } else {
      WriteJpegStream(picture_, scratch_, quality, optimize);
      Assemble(scratch_, out);
    }
    return static_cast<std::int64_t>(out.size());
  }
  void Assemble(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& out) const {
    if (retain_) {
      metadata_.ComposeExifJpeg(jpeg, out);
    } else {
      out = jpeg;
    }
  }

  const TBitmap32& picture_;
  TimgData& metadata_;
  bool retain_;
  bool internal_;
  TJPEGImage internalImage_;
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> trial_;
  std::map<int, std::vector<std::uint8_t>> finals_;
};

}  // namespace

CompressResult CompressPicture(const TBitmap32& picture, TimgData& metadata, bool hasExif,
                               const CompressOptions& options, const StepObserver& onStep) {
  if (picture.Empty()) throw Error("No image to save");
  const bool retain = hasExif && options.retainExif;
  if (retain) {
    // The thumbnail shows the picture as written: turned, cropped and resized.
    metadata.RenewThumbnail(picture);
    // Metadata may take a quarter of the limit; the thumbnail is the first to go.
    if (options.limit.Applies()) {
      metadata.FitBudget(static_cast<std::size_t>(options.limit.limitKB) * 1024 / 4);
    }
  }
  TEncoder encoder(picture, metadata, retain, options.internalJpeg);
  const auto observed = [&onStep](std::int64_t size, int quality) {
    if (onStep) onStep(size, quality);
    return size;
  };
  const EncodeStep final = [&](int q) { return observed(encoder.Final(q), q); };
  const EncodeStep trial = [&](int q) { return observed(encoder.Trial(q), q); };
  CompressResult result;
  result.quality = options.internalJpeg ? SearchQuality(options.limit, final)
                                        : SearchQualityWithTrials(options.limit, trial, final);
  result.bytes = encoder.Take(result.quality);
  result.metadataBytes = retain ? metadata.KeptBytes() : 0;
  return result;
}

}  // namespace sw
