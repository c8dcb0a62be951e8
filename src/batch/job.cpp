#include "batch/job.h"

#include <mutex>

#include "decorations/layers.h"
#include "decorations/text_layer.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/processing/compress.h"
#include "pipeline/processing/prepare.h"

namespace sw {
namespace {

// Glyph drawing goes through Qt's font machinery, which jobs on several threads share.
std::mutex textMutex;

PrepareOptions PrepareOptionsOf(const JobSettings& s) {
  PrepareOptions o;
  o.resize = s.main.resize;
  o.width = s.main.resizeWidth;
  o.height = s.main.resizeHeight;
  o.frame = s.main.frame;
  o.frameInside = s.frame.inside;
  o.sharpen = s.main.sharpen;
  return o;
}

// The frame widths that planning asks for, computed as the frame window computes them.
class TFrameSizing {
 public:
  TFrameSizing(const FrameOptions& options, const FrameSizes& last)
      : options_(options), sizes_(last) {}
  FrameSizer Sizer() {
    return [this](int width, int height) {
      sizes_ = ComputeFrameSizes(options_, width, height, sizes_);
      return sizes_.big;
    };
  }
  const FrameSizes& Sizes() const { return sizes_; }

 private:
  FrameOptions options_;
  FrameSizes sizes_;
};

// Paints frame and text into the canvas, as the preview lays them over it: the frame's two
// layers first, the text above them.
FrameSizes Decorate(TBitmap32& canvas, const JobSettings& s, const FrameSizes& previous) {
  TLayerCollection layers;
  FrameSizes sizes = previous;
  if (s.main.frame) {
    TFrameLayers held;
    sizes = DrawFrameLayers(canvas, layers, s.frame.Options(), held, previous);
  }
  if (s.main.text) {
    const std::lock_guard lock(textMutex);
    auto* text = layers.Add<TDFLayerText>();  // draws its defaults once
    s.text.ApplyTo(*text, canvas.Width(), canvas.Height());
    text->NeedsRedraw = true;
    text->Redraw();
  }
  if (layers.Count() > 0) {
    TBitmap32 flat;
    PaintLayers(canvas, layers, flat);
    canvas = std::move(flat);
  }
  return sizes;
}

}  // namespace

JobResult RunJob(const std::string& source, const JobSettings& s, JobKind kind,
                 const JobStepObserver& onStep) {
  JobResult result;
  const PrepareOptions prepare = PrepareOptionsOf(s);
  TFrameSizing frame(s.frame.Options(), s.lastFrameSizes);

  // The canvas is planned for the picture's full size; the reader may then decode it smaller
  // (JPEG DCT scaling) as long as it still covers the place the picture gets.
  TCanvasPlan plan;
  bool planned = false;
  LoadHint hint;
  hint.minimumSize = [&](int width, int height) {
    plan = PlanCanvas(width, height, prepare, frame.Sizer());
    planned = true;
    if (!prepare.ResizeOn()) return std::pair{0, 0};
    return std::pair{plan.picture.width, plan.picture.height};
  };
  TBitmap32 picture;
  TimgData metadata;
  LoadResult loaded = LoadPicture(source, s.main.internalJpeg, picture, metadata, hint);
  result.known = loaded.known;
  result.extension = loaded.extension;
  result.warnings = std::move(loaded.warnings);
  if (!loaded.known || picture.Empty()) return result;
  result.loaded = true;
  result.sourceWidth = loaded.width;
  result.sourceHeight = loaded.height;
  if (!planned) plan = PlanCanvas(loaded.width, loaded.height, prepare, frame.Sizer());

  TBitmap32 canvas = PrepareCanvas(picture, plan, prepare.sharpen);
  picture = TBitmap32();  // the source's memory goes before the encoder's
  result.frameSizes = frame.Sizes();
  if (kind == JobKind::Batch) result.frameSizes = Decorate(canvas, s, frame.Sizes());

  CompressOptions options;
  options.limit = {s.main.reduce, s.main.reduceToKB, s.fixedQuality};
  options.retainExif = s.main.exif;
  options.internalJpeg = s.main.internalJpeg;
  CompressResult compressed = CompressPicture(canvas, metadata, loaded.hasExif, options, onStep);
  result.quality = compressed.quality;
  result.jpeg = std::move(compressed.bytes);
  result.fits = !options.limit.Applies() || options.limit.Fits(result.Size());
  if (!result.fits) {
    result.warnings.push_back("\"" + source + "\": does not fit in " +
                              std::to_string(options.limit.limitKB) + " KB, even at quality " +
                              std::to_string(result.quality));
  }
  result.width = canvas.Width();
  result.height = canvas.Height();
  if (kind == JobKind::Preview) {
    ReadJpegMemory(result.jpeg.data(), result.jpeg.size(), source, result.shown);
    result.canvas = std::move(canvas);
  }
  return result;
}

}  // namespace sw
