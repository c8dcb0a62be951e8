#include "pipeline/processing/avif_encoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "base/error.h"

namespace sw {
namespace {

// Finals at libaom's speed 6; trials at 9, whose sizes follow by a nearly constant factor.
constexpr int kFinalSpeed = 6;
constexpr int kTrialSpeed = 9;
// 4:2:0 gave more SSIM at the limit than 4:4:4 on photos fitted to 1600 pixels, at 100 KB by
// 0.001 to 0.002, at 300 KB the same or more.
constexpr const char* kChroma = "420";
// Rows of one band of the trial sample: a row of the encoder's 64-pixel superblocks.
constexpr int kBandRows = 64;

void Check(const heif_error& error, const char* what) {
  if (error.code != heif_error_Ok) {
    throw Error(std::string("AVIF: ") + what + ": " + (error.message ? error.message : "failed"));
  }
}

// Owners of libheif's objects.
struct TContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct TEncoderFree {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct TImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct THandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};

heif_error Append(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// The picture as libheif's interleaved RGB, made once for every encode of it.
std::unique_ptr<heif_image, TImageFree> RgbImage(const TBitmap32& picture) {
  heif_image* raw = nullptr;
  Check(heif_image_create(picture.Width(), picture.Height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &raw),
        "picture");
  std::unique_ptr<heif_image, TImageFree> image(raw);
  Check(heif_image_add_plane(raw, heif_channel_interleaved, picture.Width(), picture.Height(), 8),
        "picture");
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
  if (plane == nullptr) throw Error("AVIF: picture: no memory");
  for (int y = 0; y < picture.Height(); ++y) {
    const TColor32* in = picture.ScanLine(y);
    std::uint8_t* out = plane + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < picture.Width(); ++x) {
      out[3 * x] = RedOf(in[x]);
      out[3 * x + 1] = GreenOf(in[x]);
      out[3 * x + 2] = BlueOf(in[x]);
    }
  }
  return image;
}

void SetParameter(heif_encoder* encoder, const char* name, const std::string& value) {
  Check(heif_encoder_set_parameter(encoder, name, value.c_str()), name);
}

std::vector<std::uint8_t> Encode(heif_image* image, int quality, int speed,
                                 const TContainerMetadata& metadata) {
  std::unique_ptr<heif_context, TContextFree> context(heif_context_alloc());
  if (!context) throw Error("AVIF: no memory");
  heif_encoder* rawEncoder = nullptr;
  Check(heif_context_get_encoder_for_format(context.get(), heif_compression_AV1, &rawEncoder),
        "no AV1 encoder");
  std::unique_ptr<heif_encoder, TEncoderFree> encoder(rawEncoder);
  // Both bounds at the level: the quantiser is exactly the one the quality names, so that
  // qualities of one level give one file.
  const std::string level = std::to_string(AvifLevel(quality));
  Check(heif_encoder_set_lossy_quality(rawEncoder, std::clamp(quality, 0, 100)), "quality");
  SetParameter(rawEncoder, "min-q", level);
  SetParameter(rawEncoder, "max-q", level);
  SetParameter(rawEncoder, "speed", std::to_string(speed));
  SetParameter(rawEncoder, "chroma", kChroma);
  // One thread: a batch runs one job per processor, and the file does not depend on it.
  SetParameter(rawEncoder, "threads", "1");
  heif_image_handle* rawHandle = nullptr;
  Check(heif_context_encode_image(context.get(), image, rawEncoder, nullptr, &rawHandle),
        "encoding");
  std::unique_ptr<heif_image_handle, THandleFree> handle(rawHandle);
  if (!metadata.exif.empty()) {
    Check(heif_context_add_exif_metadata(context.get(), rawHandle, metadata.exif.data(),
                                         static_cast<int>(metadata.exif.size())),
          "EXIF");
  }
  if (!metadata.xmp.empty()) {
    Check(heif_context_add_XMP_metadata(context.get(), rawHandle, metadata.xmp.data(),
                                        static_cast<int>(metadata.xmp.size())),
          "XMP");
  }
  std::vector<std::uint8_t> out;
  heif_writer writer{1, Append};
  Check(heif_context_write(context.get(), &writer, &out), "writing");
  return out;
}

class TAvifSteps : public TEncodeSteps {
 public:
  TAvifSteps(const TBitmap32& picture, TContainerMetadata metadata)
      : metadata_(std::move(metadata)), whole_(RgbImage(picture)) {
    const TBitmap32 rows = TrialSample(picture, kBandRows);
    if (!rows.Empty()) {
      sample_ = RgbImage(rows);
      scale_ = static_cast<double>(picture.Height()) / rows.Height();
    }
  }

  // The sample's file without metadata, scaled up; the metadata as it will be added.
  std::int64_t Trial(int quality) override {
    const int level = AvifLevel(quality);
    auto known = trialsByLevel_.find(level);
    if (known == trialsByLevel_.end()) {
      heif_image* source = sample_ ? sample_.get() : whole_.get();
      const auto bare = static_cast<double>(Encode(source, quality, kTrialSpeed, {}).size());
      known = trialsByLevel_.emplace(level, std::llround(bare * scale_)).first;
    }
    return known->second + static_cast<std::int64_t>(metadata_.Bytes());
  }
  std::int64_t Final(int quality) override {
    const int level = AvifLevel(quality);
    auto known = byLevel_.find(level);
    if (known == byLevel_.end()) {
      known = byLevel_.emplace(level, Encode(whole_.get(), quality, kFinalSpeed, metadata_)).first;
    }
    return static_cast<std::int64_t>(known->second.size());
  }
  std::vector<std::uint8_t> Take(int quality) override {
    return std::move(byLevel_[AvifLevel(quality)]);
  }

 private:
  TContainerMetadata metadata_;
  std::unique_ptr<heif_image, TImageFree> whole_;
  std::unique_ptr<heif_image, TImageFree> sample_;  // null: trials encode the whole picture
  double scale_ = 1.0;
  std::map<int, std::int64_t> trialsByLevel_;
  std::map<int, std::vector<std::uint8_t>> byLevel_;
};

}  // namespace

int AvifLevel(int quality) { return ((100 - std::clamp(quality, 0, 100)) * 63 + 50) / 100; }

std::vector<std::uint8_t> EncodeAvif(const TBitmap32& picture, int quality, int speed,
                                     const TContainerMetadata& metadata) {
  if (picture.Empty()) throw Error("No image to save");
  const auto image = RgbImage(picture);
  return Encode(image.get(), quality, speed, metadata);
}

std::unique_ptr<TEncodeSteps> AvifSteps(const TBitmap32& picture, TContainerMetadata metadata) {
  if (picture.Empty()) throw Error("No image to save");
  return std::make_unique<TAvifSteps>(picture, std::move(metadata));
}

}  // namespace sw
