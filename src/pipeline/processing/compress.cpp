#include "pipeline/processing/compress.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_image.h"
#include "pipeline/formats/metadata.h"

namespace sw {
namespace {

// Rows of one band of the trial sample: a row of 4:2:0 blocks, so that the sample's blocks
// are exactly blocks of the picture.
constexpr int kBandRows = 16;
// One band of this many goes into the sample; pictures shorter than kSampledFrom bands are
// tried whole.
constexpr int kBandsPerSample = 4;
constexpr int kSampledFrom = 16;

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

// Every kBandsPerSample-th band of kBandRows rows of picture, one under the other; empty for a
// short picture.
TBitmap32 TrialSample(const TBitmap32& picture) {
  TBitmap32 sample;
  const int bands = (picture.Height() + kBandRows - 1) / kBandRows;
  if (bands < kSampledFrom) return sample;
  int rows = 0;
  for (int band = 0; band < bands; band += kBandsPerSample) {
    rows += std::min(kBandRows, picture.Height() - band * kBandRows);
  }
  sample.SetSizeForOverwrite(picture.Width(), rows);
  int y = 0;
  for (int band = 0; band < bands; band += kBandsPerSample) {
    for (int r = band * kBandRows; r < std::min((band + 1) * kBandRows, picture.Height()); ++r) {
      std::copy_n(picture.ScanLine(r), picture.Width(), sample.ScanLine(y++));
    }
  }
  return sample;
}

// The encoding steps of one picture. The final steps keep their files by quality, so that the
// chosen file is never encoded twice. A trial step of a tall picture encodes a quarter of
// its rows (every fourth band) with the standard tables, and gives the size of the file with
// the sample's coded data scaled up to all rows: the blocks are the picture's own, so that
// only the prediction of the blocks' average across the bands' seams differs, and the
// estimate comes within a fraction of a percent of a whole trial encode at a quarter of the
// cost.
class TEncoder {
 public:
  TEncoder(const TBitmap32& picture, TimgData& metadata, bool retain, bool internalJpeg)
      : picture_(picture), metadata_(metadata), retain_(retain), internal_(internalJpeg) {
    if (retain_ && !metadata_.Tags().empty()) {
      metadata_.AdjustExifSize(picture_.Height(), picture_.Width());
    }
    if (internal_) {
      internalImage_.Assign(picture_);
    } else {
      sample_ = TrialSample(picture_);
    }
  }

  std::int64_t Trial(int quality) {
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
  TBitmap32 sample_;  // the trial steps' rows; empty: trials encode the whole picture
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
