// Per photo, what one job costs and what it gives, for bench/compare.sh:
// - the time split of the job's steps: decode (shrunk on load), resize, size search, write;
// - the size search alone against one optimised encode at the quality it found;
// - the quality against the search that encodes every step with optimised Huffman tables from
//   the picture decoded at full resolution (the path without shrink on load and trial encodes);
// - SSIM of both results against the reference: the full-resolution decode resized with our
//   Lanczos to the output size, not encoded;
// - a preview click in the main window against the preview job alone.
// Times are the best of a few repetitions, so that other load on the machine counts less.
// Usage: job_report <box> <limitKB> photo...

#include <unistd.h>

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run/program_folder.h"
#include "batch/batch_run.h"
#include "batch/job.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/processing/compress.h"
#include "pipeline/processing/prepare.h"
#include "pipeline/processing/size_search.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "pipeline/parallel.h"
#include "ssim.h"

namespace sw {
namespace {

namespace fs = std::filesystem;
constexpr int kRepeats = 3;

// Processor time of the whole process (every thread), which other load on the machine
// changes far less than the time on the clock.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The least processor time of kRepeats runs of fn.
double Best(const std::function<void()>& fn) {
  double best = 1e9;
  for (int i = 0; i < kRepeats; ++i) {
    const double t = ProcessSeconds();
    fn();
    best = std::min(best, ProcessSeconds() - t);
  }
  return best;
}

// ---- the search that encodes every step with optimised tables ----

struct Encoded {
  int quality = 0;
  std::vector<std::uint8_t> bytes;
};

Encoded OptimisedEverywhere(const TBitmap32& picture, TimgData metadata, bool hasExif, bool exif,
                            const SizeLimit& limit) {
  const bool retain = hasExif && exif;
  if (retain) {
    metadata.RenewThumbnail(picture);
    if (limit.Applies()) metadata.FitBudget(static_cast<std::size_t>(limit.limitKB) * 1024 / 4);
    if (!metadata.Tags().empty()) metadata.AdjustExifSize(picture.Height(), picture.Width());
  }
  Encoded last;
  std::vector<std::uint8_t> jpeg;
  last.quality = SearchQuality(limit, [&](int q) {
    WriteJpegStream(picture, jpeg, q, true);
    if (retain) {
      metadata.ComposeExifJpeg(jpeg, last.bytes);
    } else {
      last.bytes = jpeg;
    }
    return static_cast<std::int64_t>(last.bytes.size());
  });
  return last;
}

TBitmap32 Decoded(const std::vector<std::uint8_t>& bytes) {
  TBitmap32 p;
  ReadJpegMemory(bytes.data(), bytes.size(), "result", p);
  return p;
}

struct Row {
  std::string name;
  double decode = 0, resize = 0, search = 0, write = 0, job = 0;
  double oneEncode = 0;
  int encodes = 0;
  int quality = 0, oldQuality = 0;
  std::int64_t bytes = 0, oldBytes = 0;
  double ssim = 0, oldSsim = 0;
  double canvasSsim = 0;  // the resized picture before encoding
  double click = 0, previewJob = 0;
};

Row Measure(const std::string& photo, const JobSettings& s, const fs::path& scratch) {
  Row row;
  row.name = fs::path(photo).filename().string();
  PrepareOptions prepare;
  prepare.resize = s.main.resize;
  prepare.width = s.main.resizeWidth;
  prepare.height = s.main.resizeHeight;
  const FrameSizer noFrame = [](int, int) { return TFrameSizes{}; };
  CompressOptions options;
  options.limit = {s.main.reduce, s.main.reduceToKB, s.fixedQuality};
  options.retainExif = s.main.exif;

  // The job's steps one by one, as RunJob takes them for a batch without decorations.
  TCanvasPlan plan;
  TBitmap32 picture, canvas;
  TimgData metadata;
  LoadResult loaded;
  row.decode = Best([&] {
    LoadHint hint;
    hint.minimumSize = [&](int w, int h) {
      plan = PlanCanvas(w, h, prepare, noFrame);
      return SmallestDecodeFor(plan.picture.width, plan.picture.height);
    };
    picture = TBitmap32();
    metadata = TimgData();
    loaded = LoadPicture(photo, false, picture, metadata, hint);
  });
  row.resize = Best([&] { canvas = PrepareCanvas(picture, plan, 0); });
  picture = TBitmap32();
  CompressResult compressed;
  row.search = Best([&] {
    TimgData m = metadata;
    row.encodes = 0;
    compressed = CompressPicture(canvas, m, loaded.hasExif, options,
                                 [&](std::int64_t, int) { ++row.encodes; });
  });
  row.quality = compressed.quality;
  row.bytes = compressed.Size();
  const QString out = QString::fromStdString((scratch / "out.jpg").string());
  row.write = Best([&] { WriteReplacing(compressed.bytes, out); });
  row.job = Best([&] { RunJob(photo, s, JobKind::Batch); });
  {
    TimgData m = metadata;
    const bool retain = loaded.hasExif && options.retainExif;
    if (retain) {
      m.RenewThumbnail(canvas);
      m.FitBudget(static_cast<std::size_t>(options.limit.limitKB) * 1024 / 4);
      if (!m.Tags().empty()) m.AdjustExifSize(canvas.Height(), canvas.Width());
    }
    std::vector<std::uint8_t> jpeg, file;
    row.oneEncode = Best([&] {
      WriteJpegStream(canvas, jpeg, row.quality, true);
      if (retain) m.ComposeExifJpeg(jpeg, file);
    });
  }

  // The path without shrink on load: full decode, Lanczos, every step optimised.
  TBitmap32 full;
  TimgData fullMetadata;
  const LoadResult fullLoaded = LoadPicture(photo, false, full, fullMetadata);
  const TBitmap32 reference = PrepareCanvas(full, plan, 0);
  full = TBitmap32();
  const Encoded old =
      OptimisedEverywhere(reference, fullMetadata, fullLoaded.hasExif, options.retainExif, options.limit);
  row.oldQuality = old.quality;
  row.oldBytes = static_cast<std::int64_t>(old.bytes.size());
  row.ssim = Ssim(Decoded(compressed.bytes), reference);
  row.canvasSsim = Ssim(canvas, reference);
  row.oldSsim = Ssim(Decoded(old.bytes), reference);
  return row;
}

int Main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: job_report <box> <limitKB> photo...\n");
    return 2;
  }
  JobSettings s;
  s.main.resize = true;
  s.main.resizeWidth = s.main.resizeHeight = std::atoi(argv[1]);
  s.main.reduce = true;
  s.main.reduceToKB = std::atoi(argv[2]);
  s.main.exif = true;
  std::vector<std::string> photos;
  for (int i = 3; i < argc; ++i) photos.push_back(fs::absolute(argv[i]).string());

  const fs::path scratch = fs::temp_directory_path() / ("shrinkwell-job-report-" + std::to_string(getpid()));
  fs::create_directories(scratch / "Language");
  fs::copy(SHRINKWELL_LANGUAGE_DIR, scratch / "Language", fs::copy_options::recursive |
                                                              fs::copy_options::overwrite_existing);

  std::vector<Row> rows;
  for (const std::string& p : photos) rows.push_back(Measure(p, s, scratch));

  // A click in the main window against the preview job alone, same settings.
  SetProgramFolder(scratch.string());
  fs::current_path(scratch);
  {
    TForm1 form({"shrinkwell"});
    form.show();
    form.SetMainSettings(s.main);
    QStringList names;
    for (const std::string& p : photos) names << QString::fromStdString(p);
    form.AddFiles(names);
    QApplication::processEvents();
    const JobSettings windowSettings = form.ReadJobSettings();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      QTreeWidgetItem* item = form.lvFiles->topLevelItem(static_cast<int>(i));
      rows[i].click = Best([&] {
        form.PreviewItem(item);  // starts the job on the preview's thread
        form.WaitForPreview();   // until the view shows the result
        QApplication::processEvents();  // the view repaints
      });
      rows[i].previewJob = Best([&] { RunJob(photos[i], windowSettings, JobKind::Preview); });
    }
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(scratch);

  std::printf(
      "%-22s %6s %6s %6s %6s %6s %6s | %4s %6s %5s | %3s %3s %7s %7s | %6s %6s %6s | %6s %6s\n",
      "photo", "decode", "resize", "search", "write", "sum", "job", "enc", "1 enc", "srch/",
      "q", "old", "bytes", "old", "SSIM", "old", "canvas", "click", "job");
  Row sum;
  double worstSsim = 1e9, worstSearch = 0, worstClick = 0;
  int worstQuality = 0;
  bool allFit = true;
  for (const Row& r : rows) {
    const double split = r.decode + r.resize + r.search + r.write;
    std::printf(
        "%-22.22s %6.1f %6.1f %6.1f %6.1f %6.1f %6.1f | %4d %6.1f %5.2f | %3d %3d %7lld %7lld | "
        "%.4f %.4f %.4f | %6.1f %6.1f\n",
        r.name.c_str(), r.decode * 1e3, r.resize * 1e3, r.search * 1e3, r.write * 1e3,
        split * 1e3, r.job * 1e3, r.encodes, r.oneEncode * 1e3, r.search / r.oneEncode,
        r.quality, r.oldQuality, static_cast<long long>(r.bytes),
        static_cast<long long>(r.oldBytes), r.ssim, r.oldSsim, r.canvasSsim, r.click * 1e3, r.previewJob * 1e3);
    sum.decode += r.decode;
    sum.resize += r.resize;
    sum.search += r.search;
    sum.write += r.write;
    sum.job += r.job;
    sum.oneEncode += r.oneEncode;
    sum.click += r.click;
    sum.previewJob += r.previewJob;
    worstSsim = std::min(worstSsim, r.ssim - r.oldSsim);
    worstSearch = std::max(worstSearch, r.search / r.oneEncode);
    worstClick = std::max(worstClick, r.click / r.previewJob);
    worstQuality = std::max(worstQuality, std::abs(r.quality - r.oldQuality));
    allFit = allFit && r.bytes <= std::int64_t{s.main.reduceToKB} * 1024;
  }
  const double split = sum.decode + sum.resize + sum.search + sum.write;
  std::printf("time split: decode %.0f%%, resize %.0f%%, search %.0f%%, write %.0f%% of %.0f ms "
              "(the jobs alone: %.0f ms)\n",
              100 * sum.decode / split, 100 * sum.resize / split, 100 * sum.search / split,
              100 * sum.write / split, split * 1e3, sum.job * 1e3);
  std::printf("size search alone / one encode at the found quality: %.2fx overall, %.2fx worst "
              "(goal <= 3)\n",
              sum.search / sum.oneEncode, worstSearch);
  std::printf("preview click / preview job alone: %.3fx overall, %.3fx worst (goal <= 1.1)\n",
              sum.click / sum.previewJob, worstClick);
  std::printf("quality: at most %d from the optimised-everywhere search (goal <= 1); every size "
              "under %d KB: %s\n",
              worstQuality, s.main.reduceToKB, allFit ? "yes" : "NO");
  std::printf("SSIM against the full-resolution Lanczos reference: worst difference to the old "
              "path %+.4f (goal >= -0.003)\n",
              worstSsim);
  return 0;
}

}  // namespace
}  // namespace sw

int main(int argc, char** argv) {
  // Parallel parts run on one thread per processor, as in the program.
  sw::TThreadPool threads;
  sw::TThreadPool::Use useThreads(threads);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return sw::Main(argc, argv);
}
