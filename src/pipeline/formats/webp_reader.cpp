/*
 * Decodes WebP data from memory or from a file into a 32-bit picture through libwebp. Header
 * checks on dimensions and compression ratio come first; then an animation goes through the
 * animation decoder and a still picture through the plain one. Both fill a local picture, which is
 * moved to the caller's target as the last step. A demuxer over the same bytes supplies the EXIF
 * chunk.
 */
#include "pipeline/formats/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "pipeline/formats/reader_support.h"

namespace sw {
namespace {

// Lossless WebP codes a plain area in almost nothing: a flat 4000 x 4000 picture takes 680
// bytes (23500 pixels per byte). Well above that, a header would make the decoder fill
// hundreds of megapixels from a few bytes.
constexpr std::uint64_t kMaxPixelsPerFileByte = 65536;

// Lets unique_ptr release the libwebp handle on every way out, including a throw.
struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Chunk numbers start at 1, so this copies the payload of the first chunk with that code. The
// iterator points into the file's bytes and is released only after a successful lookup. Without
// such a chunk the result is empty.
std::vector<std::uint8_t> Chunk(const WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator it;
  std::vector<std::uint8_t> bytes;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) {
    bytes.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
  }
  return bytes;
}

// The first frame of an animation, composed on the canvas as a viewer shows it.
void DecodeFirstFrame(const WebPData& webp, const std::string& name, TBitmap32& picture) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) ThrowFileError(name, "cannot decode WebP");
  options.color_mode = MODE_BGRA;  // our 0xAARRGGBB in memory, not premultiplied
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
      WebPAnimDecoderNew(&webp, &options));
  if (!decoder) ThrowFileError(name, "damaged WebP animation");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) ThrowFileError(name, "damaged WebP file");
  // The copy below is sized by the decoder's canvas, so these figures are checked as well as the
  // header's.
  CheckPictureSize(name, info.canvas_width, info.canvas_height);
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || frame == nullptr) {
    ThrowFileError(name, "damaged WebP animation");
  }
  picture.SetSizeForOverwrite(static_cast<int>(info.canvas_width),
                              static_cast<int>(info.canvas_height));
  // The frame belongs to the decoder and must be copied before that is destroyed. Its rows are
  // packed, 4 bytes per pixel.
  std::memcpy(picture.Bits(), frame, std::size_t{info.canvas_width} * info.canvas_height * 4);
}

// Any status not named here is reported as damaged data.
[[noreturn]] void FailDecoding(const std::string& name, VP8StatusCode status) {
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) ThrowFileError(name, "file truncated");
  if (status == VP8_STATUS_OUT_OF_MEMORY) ThrowFileError(name, "picture too large");
  if (status == VP8_STATUS_UNSUPPORTED_FEATURE) {
    ThrowFileError(name, "WebP feature not supported");
  }
  ThrowFileError(name, "damaged WebP data");
}

void DecodeStill(const std::uint8_t* data, std::size_t size, const WebPBitstreamFeatures& f,
                 const std::string& name, TBitmap32& picture) {
  picture.SetSizeForOverwrite(f.width, f.height);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) ThrowFileError(name, "cannot decode WebP");
  // Straight into the picture's rows: BGRA bytes are our 0xAARRGGBB, not premultiplied.
  config.output.colorspace = MODE_BGRA;
  // libwebp writes into the picture's own memory, so stride and size must match it: 4000 x 3000
  // gives a stride of 16000 and a size of 48000000 bytes.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(picture.Bits());
  config.output.u.RGBA.stride = f.width * 4;
  config.output.u.RGBA.size = std::size_t{static_cast<unsigned>(f.width)} * 4 *
                              static_cast<unsigned>(f.height);
  const VP8StatusCode status = WebPDecode(data, size, &config);
  // Leaves external memory alone, and runs before the status check because FailDecoding throws.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) FailDecoding(name, status);
}

}  // namespace

void ReadWebpMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    TBitmap32& target, TEmbeddedData* embedded) {
  const std::string& name = nameForErrors;
  WebPBitstreamFeatures features;
  switch (WebPGetFeatures(data, size, &features)) {
    case VP8_STATUS_OK: break;
    case VP8_STATUS_NOT_ENOUGH_DATA: ThrowFileError(name, "file truncated");
    default: ThrowFileError(name, "not a WebP file");
  }
  // Sides come from the header, before any pixel memory exists.
  CheckPictureSize(name, features.width, features.height);
  // Widened before multiplying: 50000 x 50000 would overflow a 32-bit int.
  CheckCompressionRatio(name, std::uint64_t(features.width) * std::uint64_t(features.height),
                        size, kMaxPixelsPerFileByte);

  const WebPData webp{data, size};
  // A null demuxer is fatal only for an animation; a still picture is decoded without it and its
  // EXIF stays empty.
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webp));
  TBitmap32 picture;
  if (features.has_animation) {
    if (!demux) ThrowFileError(name, "damaged WebP file");
    DecodeFirstFrame(webp, name, picture);
  } else {
    DecodeStill(data, size, features, name, picture);
  }
  if (embedded != nullptr) {
    *embedded = TEmbeddedData{};
    if (demux) {
      const std::vector<std::uint8_t> exif = Chunk(demux.get(), "EXIF");
      embedded->exif = TiffPartOfExif(exif.data(), exif.size());
    }
  }
  target = std::move(picture);
}

void ReadWebpFile(const std::string& fileName, TBitmap32& target, TEmbeddedData* embedded) {
  // Must outlive the call below, which works on these bytes without owning them.
  const TFileBytes bytes = ReadFileBytes(fileName);
  ReadWebpMemory(bytes.data(), bytes.size(), fileName, target, embedded);
}

}  // namespace sw
