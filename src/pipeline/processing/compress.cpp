#include "pipeline/processing/compress.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_image.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/processing/avif_encoder.h"
#include "pipeline/processing/encode_steps.h"
#include "pipeline/processing/webp_encoder.h"

namespace sw {
namespace {

// Rows of one band of the trial sample: a row of 4:2:0 blocks, so that the sample's blocks
// are exactly blocks of the picture.
constexpr int kBandRows = 16;

// Where the coded data of a JPEG stream starts: after its first start-of-scan segment; 0 when
// the stream has none.
std::size_t CodedDataStart(const std::vector<std::uint8_t>& jpeg) {
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    if (jpeg[at + 1] == 0xDA) return std::min(at + 2 + length, jpeg.size());
    at += 2 + length;
  }
  return 0;
}

// The encoding steps of one picture. The final steps keep their files by quality, so that the
// chosen file is never encoded twice. A trial step of a tall picture encodes a quarter of
// its rows (every fourth band) with the standard tables, and gives the size of the file with
// the sample's coded data scaled up to all rows: the blocks are the picture's own, so that
// only the prediction of the blocks' average across the bands' seams differs, and the
// estimate comes within a fraction of a percent of a whole trial encode at a quarter of the
// cost.
class TJpegSteps : public TEncodeSteps {
 public:
  explicit TJpegSteps(const TEncodeInput& input)
      : picture_(input.picture),
        metadata_(input.metadata),
        internal_(input.internalJpeg) {
    if (internal_) {
      internalImage_.Assign(picture_);
    } else {
      sample_ = TrialSample(picture_, kBandRows);
    }
  }

  std::int64_t Trial(int quality) override {
    if (sample_.Empty()) return Encode(quality, false, trial_);
    WriteJpegStream(sample_, scratch_, quality, false);
    const std::size_t start = CodedDataStart(scratch_);
    if (start == 0) return Encode(quality, false, trial_);
    Assemble(scratch_, trial_);
    const double coded = static_cast<double>(scratch_.size() - start);
    const double more = static_cast<double>(picture_.Height()) / sample_.Height() - 1.0;
    return static_cast<std::int64_t>(trial_.size()) +
           static_cast<std::int64_t>(std::llround(coded * more));
  }
  std::int64_t Final(int quality) override { return Encode(quality, true, finals_[quality]); }
  std::vector<std::uint8_t> Take(int quality) override { return std::move(finals_[quality]); }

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
    if (metadata_ != nullptr) {
      metadata_->ComposeExifJpeg(jpeg, out);
    } else {
      out = jpeg;
    }
  }

  const TBitmap32& picture_;
  const TimgData* metadata_;  // nullptr: nothing kept
  bool internal_;
  TJPEGImage internalImage_;
  TBitmap32 sample_;  // the trial steps' rows; empty: trials encode the whole picture
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> trial_;
  std::map<int, std::vector<std::uint8_t>> finals_;
};

}  // namespace

std::unique_ptr<TEncodeSteps> JpegSteps(const TEncodeInput& input) {
  return std::make_unique<TJpegSteps>(input);
}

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
  if (retain && !metadata.Tags().empty()) metadata.AdjustExifSize(picture.Height(), picture.Width());
  const OutputFormatRow& format = OutputFormatOf(options.format);
  const std::unique_ptr<TEncodeSteps> steps =
      format.encoder(TEncodeInput{picture, retain ? &metadata : nullptr, options.internalJpeg});
  const auto observed = [&onStep](std::int64_t size, int quality) {
    if (onStep) onStep(size, quality);
    return size;
  };
  const EncodeStep final = [&](int q) { return observed(steps->Final(q), q); };
  const EncodeStep trial = [&](int q) { return observed(steps->Trial(q), q); };
  // The internal path has no optimised tables: its trials are its finals.
  const bool plainSearch = options.internalJpeg && format.internalPath;
  CompressResult result;
  result.quality = plainSearch ? SearchQuality(options.limit, final)
                               : SearchQualityWithTrials(options.limit, trial, final);
  result.bytes = steps->Take(result.quality);
  if (retain) {
    result.metadataBytes = format.metadataBytes(metadata);
  }
  return result;
}

}  // namespace sw
