#include "batch/job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "decorations/layers.h"
#include "decorations/text_layer.h"
#include "pipeline/colour/colour_profile.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/heif_reader.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_lib.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/picture_colour.h"
#include "pipeline/formats/webp_reader.h"
#include "pipeline/processing/compress.h"
#include "pipeline/processing/prepare.h"
#include "pipeline/processing/resample.h"

namespace sw {
namespace {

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

// The frame widths that planning asks for, computed from the widths kept so far.
FrameSizer SizerOf(TFrameWidths& widths, const FrameOptions& options) {
  return [&widths, options](int width, int height) {
    return widths.Compute(options, width, height).big;
  };
}

// Paints frame and text into the canvas, as the decoration windows lay them over the preview:
// the frame's two layers first, the text above them.
FrameSizes Decorate(TBitmap32& canvas, const JobSettings& s, const FrameSizes& previous) {
  TLayerCollection layers;
  FrameSizes sizes = previous;
  if (s.main.frame) {
    TFrameLayers held;
    sizes = DrawFrameLayers(canvas, layers, s.frame.Options(), held, previous);
  }
  if (s.main.text) {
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

// Neither side of a scaled-down picture goes below this.
constexpr int kMinDownscaleSide = 16;

// "<file>": over the limit: 98 KB at quality 10
std::string OverLimitWarning(const std::string& source, std::int64_t bytes, int quality) {
  return "\"" + source + "\": over the limit: " + std::to_string((bytes + 1023) / 1024) +
         " KB at quality " + std::to_string(quality);
}

// "KeepFitting" can apply: the settings change nothing but the encoding of a picture that
// keeps its size, and a size limit says what fits.
bool MayKeepAsIs(const JobSettings& s) {
  const MainSettings& m = s.main;
  return m.keepFitting && m.format == OutputFormat::Jpeg && m.reduce && m.reduceToKB > 0 &&
         !m.frame && !m.text &&
         m.sharpen == 0 && m.exif && m.metadataKeep == MetadataKeep::All;
}

// The loaded file is one the job would only encode again: a grey or colour JPEG, upright as
// stored, placed at its own size, in sRGB or without a profile.
bool KeepsAsIs(const std::string& source, const std::vector<std::uint8_t>& bytes,
               const LoadResult& loaded, const TCanvasPlan& plan) {
  if (loaded.format != "JPEG" || loaded.orientation > 1) return false;
  if (plan.width != loaded.width || plan.height != loaded.height ||
      plan.picture.width != loaded.width || plan.picture.height != loaded.height) {
    return false;
  }
  jpeg::THeader header;
  if (jpeg::ReadHeader(bytes.data(), bytes.size(), header).Failed() ||
      (header.components != 1 && header.components != 3)) {
    return false;  // CMYK and YCCK are converted
  }
  const TPictureProfile profile = ReadPictureProfile(source);
  if (profile.data.empty()) return profile.problem.empty();
  if (profile.cmyk) return false;
  const TSrgbRows rows = PrepareSrgbRows(profile.data.data(), profile.data.size());
  return rows.problem.empty() && !rows.convert;
}

// The preview shows the file as a viewer would decode it.
void DecodeResult(const std::vector<std::uint8_t>& file, OutputFormat format,
                  const std::string& source, TBitmap32& shown) {
  switch (format) {
    case OutputFormat::Webp:
      ReadWebpMemory(file.data(), file.size(), source, shown);
      break;
    case OutputFormat::Avif:
      ReadHeifMemory(file.data(), file.size(), source, shown);
      break;
    case OutputFormat::Jpeg:
      ReadJpegMemory(file.data(), file.size(), source, shown);
      break;
  }
}

}  // namespace

std::pair<int, int> SmallestDecodeFor(int width, int height) {
  // DCT scaling works block by block, and its block edges show through a short Lanczos
  // reduction: photos decoded at 1/2 and then reduced by 1.6 came out up to 0.005 SSIM further
  // from a full-size Lanczos than a full decode; reduced by 1.75 or more, 0.001. Asking for
  // more would cost memory: a 96-megapixel photo for 1600 pixels is then decoded at 1/4, not 1/2.
  const auto times = [](int side) { return static_cast<int>((std::int64_t{side} * 7 + 3) / 4); };
  return {times(width), times(height)};
}

// RunJob without its clock.
static JobResult Convert(const std::string& source, const JobSettings& s, JobKind kind,
                         const JobStepObserver& onStep) {
  JobResult result;
  const PrepareOptions prepare = PrepareOptionsOf(s);
  TFrameWidths widths(s.lastFrameSizes);
  const FrameSizer sizer = SizerOf(widths, s.frame.Options());

  // The canvas is planned for the picture's full size; the reader may then decode it smaller
  // (JPEG DCT scaling) as long as it still covers the place the picture gets.
  TCanvasPlan plan;
  bool planned = false;
  LoadHint hint;
  hint.minimumSize = [&](int width, int height) {
    plan = PlanCanvas(width, height, prepare, sizer);
    planned = true;
    if (!prepare.ResizeOn()) return std::pair{0, 0};
    return SmallestDecodeFor(plan.picture.width, plan.picture.height);
  };
  // A file small enough to keep is read before it loads; whether it is kept depends on what
  // loading finds. The bytes kept are the bytes read.
  std::vector<std::uint8_t> original;
  const bool mayKeep =
      MayKeepAsIs(s) && ReadFileBytes(source, original, std::uint64_t(s.main.reduceToKB) * 1024);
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
  if (!planned) plan = PlanCanvas(loaded.width, loaded.height, prepare, sizer);
  if (mayKeep && result.warnings.empty() && KeepsAsIs(source, original, loaded, plan)) {
    result.kept = true;
    result.frameSizes = widths.Last();
    result.bytes = std::move(original);
    result.width = loaded.width;
    result.height = loaded.height;
    if (kind == JobKind::Preview) {
      result.shown = picture;
      result.canvas = std::move(picture);
    }
    return result;
  }
  // Every writer composes from the filtered store, so the choice holds for every format.
  const bool hasExif = FilterMetadata(metadata, s.main.metadataKeep, loaded.hasExif);

  TBitmap32 canvas = PrepareCanvas(picture, plan, prepare.sharpen);
  picture = TBitmap32();  // the source's memory goes before the encoder's
  result.frameSizes = widths.Last();
  CompressOptions options;
  options.limit = {s.main.reduce, s.main.reduceToKB, s.fixedQuality};
  options.retainExif = s.main.exif;
  options.internalJpeg = s.main.internalJpeg;
  options.format = s.main.format;
  const bool mayDownscale = s.main.downscale && options.limit.Applies();
  TBitmap32 prepared;  // without decorations, for scaling down
  if (mayDownscale) prepared = canvas;
  TBitmap32 undecorated;  // preview: the picture under the decorations
  if (kind == JobKind::Preview) undecorated = canvas;
  result.frameSizes = Decorate(canvas, s, widths.Last());

  CompressResult compressed = CompressPicture(canvas, metadata, hasExif, options, onStep);
  const int minQuality = std::clamp(s.main.downscaleMinQuality, 1, 100);
  if (mayDownscale &&
      (!options.limit.Fits(compressed.Size()) || compressed.quality < minQuality)) {
    // One encode at the minimum quality per step tells whether the size fits; the search then
    // runs once, at the size that does. The metadata budget is the one the search applied.
    CompressOptions probe = options;
    probe.limit = {false, 0, minQuality};
    double scale = 1.0;
    for (;;) {
      scale *= 0.9;
      const int w = static_cast<int>(std::lround(prepared.Width() * scale));
      const int h = static_cast<int>(std::lround(prepared.Height() * scale));
      if (w < kMinDownscaleSide || h < kMinDownscaleSide) break;
      TBitmap32 smaller(w, h);
      ResampleLanczos(prepared, smaller, 0, 0, w, h);
      TBitmap32 plain;
      if (kind == JobKind::Preview) plain = smaller;
      const FrameSizes sizes = Decorate(smaller, s, widths.Last());
      CompressResult atMinimum = CompressPicture(smaller, metadata, hasExif, probe, onStep);
      if (!options.limit.Fits(atMinimum.Size())) continue;
      CompressResult best = CompressPicture(smaller, metadata, hasExif, options, onStep);
      // The search may stop below the minimum where sizes do not grow with the quality.
      compressed = best.quality >= minQuality && options.limit.Fits(best.Size())
                       ? std::move(best)
                       : std::move(atMinimum);
      canvas = std::move(smaller);
      undecorated = std::move(plain);
      result.frameSizes = sizes;
      result.downscaled = true;
      break;
    }
  }
  result.quality = compressed.quality;
  result.bytes = std::move(compressed.bytes);
  result.fits = !options.limit.Applies() || options.limit.Fits(result.Size());
  if (!result.fits) {
    result.warnings.push_back(OverLimitWarning(source, result.Size(), result.quality));
  }
  result.width = canvas.Width();
  result.height = canvas.Height();
  if (kind == JobKind::Preview) {
    DecodeResult(result.bytes, s.main.format, source, result.shown);
    result.canvas = std::move(undecorated);
  }
  return result;
}

JobResult RunJob(const std::string& source, const JobSettings& settings, JobKind kind,
                 const JobStepObserver& onStep) {
  const auto start = std::chrono::steady_clock::now();
  JobResult result = Convert(source, settings, kind, onStep);
  result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
  return result;
}

}  // namespace sw
