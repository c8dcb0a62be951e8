#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "batch/frame_settings.h"
#include "batch/main_settings.h"
#include "batch/text_settings.h"
#include "decorations/frame.h"
#include "pipeline/bitmap32.h"

namespace sw {

struct TPictureHeader;

// Everything one job needs: the stored options, and the frame widths the program has kept.
struct JobSettings {
  MainSettings main;
  FrameSettings frame;
  TextSettings text;
  int fixedQuality = parameter::kQuality.defaultValue;  // the quality used when no size limit applies
  FrameSizes lastFrameSizes;  // TFrameWidths::Last(): the widths a frame without unit keeps
};

// What a job is for. Both paint the decorations into the picture before encoding, so that a
// preview's bytes are those a batch writes; a preview job also gives back the picture under the
// decorations (for the window's layers) and the file decoded, so that the view shows the
// compression.
enum class JobKind { Batch, Preview };

struct JobResult {
  bool known = false;      // the extension names a supported type; otherwise nothing was read
  std::string extension;   // the file's extension with its dot, in capitals
  bool loaded = false;     // a picture came out of the file
  int sourceWidth = 0;     // the picture upright, as stored in the file (before any shrinking)
  int sourceHeight = 0;
  std::vector<std::uint8_t> bytes;  // the finished file, in the format of the settings
  int quality = 0;
  int width = 0;  // of the encoded picture
  int height = 0;
  // Whether the file stays within the size limit; true when no limit applies. The search
  // stops at its lowest quality, so a picture may not fit: the file is then over the limit,
  // and a warning says so.
  bool fits = true;
  // The picture was made smaller than planned so that it meets the limit at the minimum
  // quality ("Downscale"); width and height are its final size.
  bool downscaled = false;
  // "KeepFitting": bytes holds the source file itself, byte for byte, and quality is 0.
  bool kept = false;
  std::vector<std::string> warnings;  // what the user should know about this file
  FrameSizes frameSizes;  // the frame widths the picture got (the next lastFrameSizes)
  double ms = 0;          // how long the job took

  // Preview only: the prepared picture without decorations, and the decoded file.
  TBitmap32 canvas;
  TBitmap32 shown;

  std::int64_t Size() const { return static_cast<std::int64_t>(bytes.size()); }
};

// Called after every encoding step of the search with the size and quality, for the labels.
using JobStepObserver = std::function<void(std::int64_t size, int quality)>;

// Turns one picture file into the bytes of a JPEG, WebP or AVIF file (MainSettings::format):
// loading (shrunk on load where the fit allows),
// turning upright, resize with Lanczos, sharpen, frame and text, and the search for the
// highest quality under the size limit (or the fixed quality). With "Downscale" on, a picture
// that would need a quality below the minimum is scaled down from the prepared picture in
// steps of a tenth (frame and text drawn anew at each size) until it fits at the minimum
// quality or better. With "KeepFitting", a source that the job would only encode again is
// kept as it is (kept true): a JPEG (grey or colour, not CMYK) of at most the size limit,
// under a size limit, without resize that changes its size, frame, text or sharpening,
// without a colour profile other than one that describes sRGB, without an EXIF turn
// (orientation absent or 1), with the metadata kept as read ("Exif" on, MetadataKeep all),
// and that loads without a warning. Reader and encoder errors
// propagate as sw::Error; an unknown extension gives known false and nothing else. Writes no
// file. Safe to run on several threads at once.
// The smallest picture a job asks the reader for when the picture is to be placed at
// width x height: 1.75 times that size, so that Lanczos does a good part of the reduction.
std::pair<int, int> SmallestDecodeFor(int width, int height);

// Kilobytes with two decimals and grouped thousands, as a run's result lines write them:
// "1.36", "4,280.89".
std::string KilobytesText(std::int64_t bytes);

JobResult RunJob(const std::string& source, const JobSettings& settings,
                 JobKind kind = JobKind::Batch, const JobStepObserver& onStep = {});

// The most memory a batch job is expected to hold at once for a file with that header, in
// bytes, from what RunJob does with it: the file's bytes and the decoded picture (a JPEG at
// the DCT scale it will be decoded at) while loading, the picture and the canvas while
// preparing, the canvas, a copy for "Downscale" and the encoder's memory while encoding.
// A file whose header gave no size is weighed by its bytes.
std::uint64_t EstimatedJobMemory(const TPictureHeader& header, const JobSettings& settings);

}  // namespace sw
