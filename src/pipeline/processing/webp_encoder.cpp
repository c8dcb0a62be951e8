#include "pipeline/processing/webp_encoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "base/error.h"

namespace sw {
namespace {

// Trials run libwebp's method 2 on every eighth band of 16 rows (a row of macroblocks), at
// about a twentieth of the cost of a final step. Their frames, scaled to the picture, come out
// larger than the finals' by a factor that changes little from one quality to the next but
// from photo to photo (final / trial 0.79 to 0.93 on the bench photos, 0.84 typical; about
// 0.95 for trials of a whole picture too short to sample): a trial estimates the final frame
// with the typical factor, so that the first final step lands next to the crossing, and the
// search corrects with the factor it finds there. The finals run method 4: on photos at 100
// and 300 KB it gave the same SSIM at the limit as method 6 (which packs the same quality
// tighter, so that the search picks a higher one) in half the time.
constexpr int kTrialMethod = 2;
constexpr int kFinalMethod = 4;
constexpr int kBandRows = 16;
constexpr int kBandsPerSample = 8;
constexpr double kFinalPerSampleTrial = 0.84;
constexpr double kFinalPerWholeTrial = 0.95;
// "RIFF", its size, "WEBP", "VP8 " and its size: what a simple file holds besides the frame.
constexpr std::int64_t kSimpleHeader = 20;

// The picture in libwebp's YUV, converted once for every encode of it.
class TWebpPicture {
 public:
  explicit TWebpPicture(const TBitmap32& picture) {
    if (!WebPPictureInit(&picture_)) throw Error("WebP: library version mismatch");
    picture_.width = picture.Width();
    picture_.height = picture.Height();
    picture_.use_argb = 0;
    // TBitmap32 holds B, G, R, A in memory; the output is opaque, as a JPEG would be.
    if (picture.Empty() ||
        !WebPPictureImportBGRX(&picture_, reinterpret_cast<const std::uint8_t*>(picture.Bits()),
                               picture.Width() * 4)) {
      WebPPictureFree(&picture_);
      throw Error("WebP: the picture cannot be encoded (" + std::to_string(picture.Width()) +
                  " x " + std::to_string(picture.Height()) + ")");
    }
  }
  ~TWebpPicture() { WebPPictureFree(&picture_); }
  TWebpPicture(const TWebpPicture&) = delete;
  TWebpPicture& operator=(const TWebpPicture&) = delete;

  // A simple (VP8) file at quality with method.
  std::vector<std::uint8_t> Encode(int quality, int method) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) throw Error("WebP: library version mismatch");
    config.quality = static_cast<float>(quality);
    config.method = method;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture_.writer = WebPMemoryWrite;
    picture_.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &picture_) != 0;
    std::vector<std::uint8_t> out(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    if (!ok) {
      throw Error("WebP encoding failed (error " + std::to_string(picture_.error_code) + ")");
    }
    return out;
  }

 private:
  WebPPicture picture_{};
};

// The bytes the metadata chunks and the VP8X header add to a simple file.
std::int64_t ChunkBytes(const TContainerMetadata& metadata) {
  if (metadata.Empty()) return 0;
  std::int64_t bytes = 18;  // the VP8X chunk
  for (const auto* data : {&metadata.exif, &metadata.xmp}) {
    if (!data->empty()) bytes += 8 + static_cast<std::int64_t>(data->size() + (data->size() & 1));
  }
  return bytes;
}

std::vector<std::uint8_t> WithMetadata(std::vector<std::uint8_t> simple,
                                       const TContainerMetadata& metadata) {
  if (metadata.Empty()) return simple;
  const WebPData image{simple.data(), simple.size()};
  WebPMux* mux = WebPMuxCreate(&image, 0);
  if (mux == nullptr) throw Error("WebP: the encoded file cannot be assembled");
  bool ok = true;
  const std::pair<const char*, const std::vector<std::uint8_t>*> chunks[] = {
      {"EXIF", &metadata.exif}, {"XMP ", &metadata.xmp}};
  for (const auto& [fourcc, data] : chunks) {
    if (data->empty()) continue;
    const WebPData chunk{data->data(), data->size()};
    ok = ok && WebPMuxSetChunk(mux, fourcc, &chunk, 0) == WEBP_MUX_OK;
  }
  WebPData assembled{};
  ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  std::vector<std::uint8_t> out;
  if (ok) out.assign(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  if (!ok) throw Error("WebP: the metadata chunks cannot be added");
  return out;
}

class TWebpSteps : public TEncodeSteps {
 public:
  TWebpSteps(const TBitmap32& picture, TContainerMetadata metadata)
      : metadata_(std::move(metadata)), whole_(picture), chunkBytes_(ChunkBytes(metadata_)) {
    const TBitmap32 rows = TrialSample(picture, kBandRows, kBandsPerSample);
    if (!rows.Empty()) {
      sample_ = std::make_unique<TWebpPicture>(rows);
      scale_ = static_cast<double>(picture.Height()) / rows.Height();
    }
  }

  std::int64_t Trial(int quality) override {
    TWebpPicture& source = sample_ ? *sample_ : whole_;
    const auto simple = static_cast<std::int64_t>(source.Encode(quality, kTrialMethod).size());
    const double frame = static_cast<double>(simple - kSimpleHeader) * scale_ *
                         (sample_ ? kFinalPerSampleTrial : kFinalPerWholeTrial);
    return kSimpleHeader + static_cast<std::int64_t>(std::llround(frame)) + chunkBytes_;
  }
  std::int64_t Final(int quality) override {
    auto& file = finals_[quality];
    file = WithMetadata(whole_.Encode(quality, kFinalMethod), metadata_);
    return static_cast<std::int64_t>(file.size());
  }
  std::vector<std::uint8_t> Take(int quality) override { return std::move(finals_[quality]); }

 private:
  TContainerMetadata metadata_;
  TWebpPicture whole_;
  std::unique_ptr<TWebpPicture> sample_;  // null: trials encode the whole picture
  double scale_ = 1.0;
  std::int64_t chunkBytes_;
  std::map<int, std::vector<std::uint8_t>> finals_;
};

}  // namespace

std::vector<std::uint8_t> EncodeWebp(const TBitmap32& picture, int quality, int method,
                                     const TContainerMetadata& metadata) {
  TWebpPicture source(picture);
  return WithMetadata(source.Encode(quality, method), metadata);
}

std::unique_ptr<TEncodeSteps> WebpSteps(const TBitmap32& picture, TContainerMetadata metadata) {
  return std::make_unique<TWebpSteps>(picture, std::move(metadata));
}

}  // namespace sw
