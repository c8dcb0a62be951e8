#include "batch/job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "batch/size_text.h"
#include "decorations/layers.h"
#include "decorations/text_layer.h"
#include "pipeline/colour/colour_profile.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/format_table.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_lib.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/picture_colour.h"
#include "pipeline/formats/picture_header.h"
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
  o.exactBox = s.main.exactBox;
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
// Each step of scaling down makes the sides this much smaller.
constexpr double kDownscaleStep = 0.9;

// The picture scaled down by the first step that meets the limit at the minimum quality.
struct TDownscaled {
  bool found = false;
  TBitmap32 picture;      // decorated
  TBitmap32 plain;        // a preview's picture under the decorations
  FrameSizes frameSizes;  // the widths its frame got
  CompressResult atMinimum;
};

// The first step k (sides times 0.9^k) at which the picture, decorated, meets the limit at
// the minimum quality, as trying k = 1, 2, 3 ... in turn finds it when a smaller picture
// never makes a larger file, but with a few encodes instead of one per step: every
// step tried tells the size there, and the next step tried is where the sizes so far say
// the limit is crossed (the file as large as the picture's pixels from a single size), kept
// between the largest step known to miss and the smallest known to fit. The first step tried
// is where the file at full size (full, whose quality was below the minimum: taken as half
// the size at the minimum) says it is, so that a picture far over the limit is not first
// resampled to nearly its own size. Each step is resampled from the prepared picture, never
// from a smaller step, and decorate paints the decorations into it (keeping the picture under
// them in its second argument when wanted).
TDownscaled Downscale(const TBitmap32& prepared, int minQuality, const CompressOptions& options,
                      const CompressResult& full,
                      const std::function<FrameSizes(TBitmap32&, TBitmap32&)>& decorate,
                      TimgData& metadata, bool hasExif, const JobStepObserver& onStep) {
  CompressOptions probe = options;
  probe.limit = {false, 0, minQuality};
  const double limit = std::max(1.0, double(options.limit.limitKB) * 1024);
  // The smallest side reaches its floor after this step.
  const int smallest = std::min(prepared.Width(), prepared.Height());
  int last = 0;
  while (std::lround(smallest * std::pow(kDownscaleStep, last + 1)) >= kMinDownscaleSide) ++last;
  TDownscaled best;
  int misses = 0;       // the largest step known to miss the limit (0: full size)
  int fits = last + 1;  // the smallest step known to meet it
  // (step, log size) of the last two steps tried.
  std::vector<std::pair<int, double>> tried;
  const double fullAtMinimum =
      std::max<double>(1, double(full.Size())) * (full.quality < minQuality ? 2 : 1);
  while (fits > misses + 1) {
    int k = misses + 1;
    if (tried.empty()) {
      const double at =
          (std::log(limit) - std::log(fullAtMinimum)) / (2 * std::log(kDownscaleStep));
      k = std::clamp(static_cast<int>(std::ceil(at - 1e-9)), misses + 1, fits - 1);
    } else {
      // Sizes as pixels (slope 2 per log step) from one point; the line through the last two.
      const auto [k1, s1] = tried.back();
      double slope = 2 * std::log(kDownscaleStep);
      if (tried.size() >= 2) {
        const auto [k0, s0] = tried[tried.size() - 2];
        if (k1 != k0 && (s1 - s0) / (k1 - k0) < 0) slope = (s1 - s0) / (k1 - k0);
      }
      const double at = k1 + (std::log(limit) - s1) / slope;
      k = std::clamp(static_cast<int>(std::ceil(at - 1e-9)), misses + 1, fits - 1);
    }
    const double scale = std::pow(kDownscaleStep, k);
    const int w = static_cast<int>(std::lround(prepared.Width() * scale));
    const int h = static_cast<int>(std::lround(prepared.Height() * scale));
    TBitmap32 smaller(w, h);
    ResampleLanczos(prepared, smaller, 0, 0, w, h);
    TBitmap32 plain;
    const FrameSizes sizes = decorate(smaller, plain);
    CompressResult atMinimum = CompressPicture(smaller, metadata, hasExif, probe, onStep);
    tried.emplace_back(k, std::log(std::max<double>(1, double(atMinimum.Size()))));
    if (options.limit.Fits(atMinimum.Size())) {
      fits = k;
      best.found = true;
      best.picture = std::move(smaller);
      best.plain = std::move(plain);
      best.frameSizes = sizes;
      best.atMinimum = std::move(atMinimum);
    } else {
      misses = k;
    }
  }
  return best;
}

}  // namespace

std::string KilobytesText(std::int64_t bytes) {
  return FormatKB(bytes, QLocale::c()).toStdString();
}

namespace {

// "<file>": over the limit: 98.36 KB at quality 10 (as exact as the result line)
std::string OverLimitWarning(const std::string& source, std::int64_t bytes, int quality) {
  return "\"" + source + "\": over the limit: " + KilobytesText(bytes) + " KB at quality " +
         std::to_string(quality);
}

// "KeepFitting" can apply: the settings change nothing but the encoding of a picture that
// keeps its size, and a size limit says what fits.
bool MayKeepAsIs(const JobSettings& s) {
  const MainSettings& m = s.main;
  return m.keepFitting && OutputFormatOf(m.format).keepsFittingSource && m.reduce &&
         m.reduceToKB > 0 &&
         !m.frame && !m.text &&
         m.sharpen == 0 && m.exif && m.metadataKeep == MetadataKeep::All;
}

// The loaded file is one the job would only encode again: a grey or colour file of the output
// format, upright as stored, placed at its own size, in sRGB or without a profile.
bool KeepsAsIs(const std::string& source, const std::vector<std::uint8_t>& bytes,
               const LoadResult& loaded, const TCanvasPlan& plan, const OutputFormatRow& output) {
  if (loaded.format != output.title || loaded.orientation > 1) return false;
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
  if (mayKeep && result.warnings.empty() && KeepsAsIs(source, original, loaded, plan, OutputFormatOf(s.main.format))) {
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

  // The picture goes into the canvas: one placed at its own size is the canvas itself.
  TBitmap32 canvas = PrepareCanvas(std::move(picture), plan, prepare.sharpen);
  picture = TBitmap32();  // the source's memory goes before the encoder's
  result.frameSizes = widths.Last();
  CompressOptions options;
  options.limit = {s.main.reduce, s.main.reduceToKB, s.fixedQuality};
  options.retainExif = s.main.exif;
  options.internalJpeg = s.main.internalJpeg;
  options.format = s.main.format;
  const bool mayDownscale = s.main.downscale && options.limit.Applies();
  // Scaling down starts from the prepared picture without decorations, and a preview gives
  // that picture back: a copy of it when decorations are painted into the canvas, the canvas
  // itself otherwise.
  const bool decorated = s.main.frame || s.main.text;
  TBitmap32 undecorated;
  if (decorated && (mayDownscale || kind == JobKind::Preview)) undecorated = canvas;
  result.frameSizes = Decorate(canvas, s, widths.Last());

  CompressResult compressed = CompressPicture(canvas, metadata, hasExif, options, onStep);
  const int minQuality = std::clamp(s.main.downscaleMinQuality, 1, 100);
  if (mayDownscale &&
      (!options.limit.Fits(compressed.Size()) || compressed.quality < minQuality)) {
    const TBitmap32& prepared = decorated ? undecorated : canvas;
    TDownscaled smaller = Downscale(
        prepared, minQuality, options, compressed,
        [&](TBitmap32& picture, TBitmap32& plain) {
          if (decorated && kind == JobKind::Preview) plain = picture;
          return Decorate(picture, s, widths.Last());
        },
        metadata, hasExif, onStep);
    if (smaller.found) {
      // The search at that size; it may stop below the minimum where sizes do not grow with
      // the quality. The metadata budget is the one the search applied.
      CompressResult best = CompressPicture(smaller.picture, metadata, hasExif, options, onStep);
      compressed = best.quality >= minQuality && options.limit.Fits(best.Size())
                       ? std::move(best)
                       : std::move(smaller.atMinimum);
      undecorated = std::move(smaller.plain);
      canvas = std::move(smaller.picture);
      result.frameSizes = smaller.frameSizes;
      result.downscaled = true;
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
    // The preview shows the file as a viewer would decode it.
    OutputFormatOf(s.main.format)
        .decode(result.bytes.data(), result.bytes.size(), source, result.shown);
    result.canvas = decorated ? std::move(undecorated) : std::move(canvas);
  }
  return result;
}

namespace {

// Memory of one pixel of a TBitmap32.
constexpr std::uint64_t kPixelBytes = 4;
// What a job holds besides its pictures: library tables, metadata, row buffers.
constexpr std::uint64_t kJobOverhead = 24ull << 20;
// A file whose header gave no size: decoded pictures take this many times its bytes (flat
// pictures compress further, but such a file mostly fails to load at all).
constexpr std::uint64_t kBytesPerUnsizedFileByte = 8;

// The share of the canvas's pixels in the largest step "Downscale" may try (0.9 x 0.9), and
// in the best step kept while another is tried (at most the step after it).
constexpr double kLargestStep = 0.81;
constexpr double kKeptStep = 0.66;

}  // namespace

std::uint64_t EstimatedJobMemory(const TPictureHeader& header, const JobSettings& s) {
  if (!header.Sized() || !PictureSizeAllowed(header.width, header.height)) {
    return kJobOverhead + header.fileBytes * kBytesPerUnsizedFileByte;
  }
  const PrepareOptions prepare = PrepareOptionsOf(s);
  const FrameOptions frame = s.frame.Options();
  const bool jpeg =
      header.format != nullptr && header.format->metadata == TMetadataSource::kJpegSegments;
  const bool exifTurn =
      header.format != nullptr && header.format->orientation == TOrientationSource::kExif;
  double decoded = 0, canvas = 0;
  for (const bool turned : {false, true}) {
    if (turned && !exifTurn) break;
    const int w = static_cast<int>(turned ? header.height : header.width);
    const int h = static_cast<int>(turned ? header.width : header.height);
    TFrameWidths widths(s.lastFrameSizes);
    const TCanvasPlan plan = PlanCanvas(w, h, prepare, SizerOf(widths, frame));
    canvas = std::max(canvas, double(plan.width) * plan.height);
    double pixels = double(w) * h;
    if (jpeg && !s.main.internalJpeg && prepare.ResizeOn()) {
      const auto [needW, needH] = SmallestDecodeFor(plan.picture.width, plan.picture.height);
      const unsigned n =
          jpeg::DecodeEighths(static_cast<unsigned>(w), static_cast<unsigned>(h), {needW, needH});
      pixels = std::ceil(w * n / 8.0) * std::ceil(h * n / 8.0);
    }
    decoded = std::max(decoded, pixels);
  }
  const double file = static_cast<double>(header.fileBytes);
  const double load = file + decoded * kPixelBytes *
                      (header.format != nullptr ? header.format->loadedCopies : 2);
  // The picture and the canvas (the picture itself when placed at its size), and the blurred
  // copy of sharpening.
  const bool sameSize = canvas == decoded;
  const double prepareBytes = (sameSize ? decoded : decoded + canvas) * kPixelBytes +
                              (s.main.sharpen > 0 ? canvas * kPixelBytes : 0);
  // The canvas (and the prepared picture kept under decorations) with the encoder; with
  // "Downscale", besides them the step tried, its encoder, and the best step so far.
  const bool downscale = s.main.downscale && s.main.reduce && s.main.reduceToKB > 0;
  const bool decorated = s.main.frame || s.main.text;
  const double copies = 1 + (downscale && decorated ? 1 : 0);
  // The encoder's working memory per pixel of the canvas, as measured on a 12-megapixel
  // picture: libjpeg's optimised Huffman tables need every coefficient of the picture (3
  // bytes a pixel at 4:2:0) besides the coded file; libwebp and libheif's AV1 encoder convert
  // to YUV and keep their own analysis and frames.
  const double encoder = OutputFormatOf(s.main.format).encoderBytesPerPixel;
  double encode = canvas * (kPixelBytes * copies + encoder);
  if (downscale) {
    encode = std::max(encode, canvas * (kPixelBytes * (copies + kLargestStep + kKeptStep) +
                                        encoder * kLargestStep));
  }
  return kJobOverhead + static_cast<std::uint64_t>(std::max({load, prepareBytes, encode}));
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
