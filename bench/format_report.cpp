// Per photo and budget, our three formats against each other and WebP and AVIF against the
// peers' way of meeting a size (bench/formats.sh runs it):
// - ours: the size search of JPEG, WebP and AVIF on the fitted picture (shrunk on load and
//   resized as a job does), metadata kept: bytes, quality, processor seconds, steps;
// - cwebp -size <limit> -pass 10 and an avifenc bisection over its quantiser (-s 6, 4:2:0,
//   one thread, the smallest quantiser whose file fits), both on the same fitted picture
//   written as PNG: bytes, processor seconds, whether the file went over the limit;
// - SSIM of every file against the reference: the full-resolution decode resized with our
//   Lanczos to the output size, not encoded.
// Usage: format_report <box> <limitKB>[,<limitKB>...] photo...

#include <sys/resource.h>
#include <unistd.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/job.h"
#include "pipeline/formats/heif_reader.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/webp_reader.h"
#include "pipeline/processing/compress.h"
#include "pipeline/processing/prepare.h"
#include "ssim.h"

namespace sw {
namespace {

namespace fs = std::filesystem;

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor seconds of the finished child processes so far.
double ChildSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

std::vector<std::uint8_t> ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TBitmap32 Decoded(const std::vector<std::uint8_t>& bytes, OutputFormat format) {
  TBitmap32 p;
  if (bytes.empty()) return p;
  if (format == OutputFormat::Jpeg) ReadJpegMemory(bytes.data(), bytes.size(), "result", p);
  if (format == OutputFormat::Webp) ReadWebpMemory(bytes.data(), bytes.size(), "result", p);
  if (format == OutputFormat::Avif) ReadHeifMemory(bytes.data(), bytes.size(), "result", p);
  return p;
}

struct Cell {
  std::int64_t bytes = 0;
  int quality = 0;
  double seconds = 0;
  int steps = 0;
  double ssim = 0;
  bool over = false;
};

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// cwebp's own size target, as its users meet a limit.
Cell PeerWebp(const std::string& png, std::int64_t limit, const std::string& out) {
  Cell c;
  const double t = ChildSeconds();
  Run("cwebp -quiet -size " + std::to_string(limit) + " -pass 10 '" + png + "' -o '" + out + "'");
  c.seconds = ChildSeconds() - t;
  c.steps = 1;
  return c;
}

// avifenc has no size target: bisection over the quantiser (0 best .. 63), keeping the best
// file that fits, as its users script it.
Cell PeerAvif(const std::string& png, std::int64_t limit, const std::string& out) {
  Cell c;
  const double t = ChildSeconds();
  int lo = 0, hi = 63, best = -1;
  const auto encode = [&](int q, const std::string& file) {
    ++c.steps;
    Run("avifenc -c aom -j 1 -s 6 -y 420 --min " + std::to_string(q) + " --max " + std::to_string(q) +
        " '" + png + "' '" + file + "' >/dev/null 2>&1");
    return static_cast<std::int64_t>(fs::file_size(file));
  };
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (encode(mid, out + ".try") <= limit) {
      best = mid;
      fs::rename(out + ".try", out);
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  if (best < 0) encode(63, out);  // nothing fits: the smallest file, over the limit
  c.seconds = ChildSeconds() - t;
  c.quality = best;
  return c;
}

struct Photo {
  std::string name;
  double prepare = 0;  // decode and resize, shared by every format
  std::map<std::string, std::map<int, Cell>> cells;  // column, limitKB
};

Photo Measure(const std::string& photo, int box, const std::vector<int>& limits,
              const fs::path& scratch) {
  Photo row;
  row.name = fs::path(photo).filename().string();
  PrepareOptions prepare;
  prepare.resize = true;
  prepare.width = prepare.height = box;
  const FrameSizer noFrame = [](int, int) { return TFrameSizes{}; };
  TCanvasPlan plan;
  TBitmap32 picture;
  TimgData metadata;
  const double t0 = ProcessSeconds();
  LoadHint hint;
  hint.minimumSize = [&](int w, int h) {
    plan = PlanCanvas(w, h, prepare, noFrame);
    return SmallestDecodeFor(plan.picture.width, plan.picture.height);
  };
  const LoadResult loaded = LoadPicture(photo, false, picture, metadata, hint);
  const TBitmap32 canvas = PrepareCanvas(picture, plan, 0);
  row.prepare = ProcessSeconds() - t0;

  TBitmap32 full;
  TimgData fullMetadata;
  LoadPicture(photo, false, full, fullMetadata);
  const TBitmap32 reference = PrepareCanvas(full, plan, 0);
  full = TBitmap32();

  const std::string png = (scratch / "canvas.png").string();
  QImage(reinterpret_cast<const uchar*>(canvas.Bits()), canvas.Width(), canvas.Height(),
         canvas.Width() * 4, QImage::Format_RGB32)
      .save(QString::fromStdString(png));

  for (const int limitKB : limits) {
    const std::int64_t limit = std::int64_t{limitKB} * 1024;
    for (const OutputFormat format : kOutputFormats) {
      TimgData m = metadata;
      CompressOptions options;
      options.format = format;
      options.limit = {true, limitKB, 90};
      Cell c;
      const double t = ProcessSeconds();
      CompressResult r = CompressPicture(canvas, m, loaded.hasExif, options,
                                         [&](std::int64_t, int) { ++c.steps; });
      c.seconds = ProcessSeconds() - t;
      c.bytes = r.Size();
      c.quality = r.quality;
      c.over = r.Size() > limit;
      c.ssim = Ssim(Decoded(r.bytes, format), reference);
      row.cells[OutputFormatName(format)][limitKB] = c;
    }
    const std::string webp = (scratch / "peer.webp").string();
    Cell w = PeerWebp(png, limit, webp);
    const auto webpBytes = ReadAll(webp);
    w.bytes = static_cast<std::int64_t>(webpBytes.size());
    w.over = w.bytes > limit;
    w.ssim = Ssim(Decoded(webpBytes, OutputFormat::Webp), reference);
    row.cells["cwebp"][limitKB] = w;
    const std::string avif = (scratch / "peer.avif").string();
    Cell a = PeerAvif(png, limit, avif);
    const auto avifBytes = ReadAll(avif);
    a.bytes = static_cast<std::int64_t>(avifBytes.size());
    a.over = a.bytes > limit;
    a.ssim = Ssim(Decoded(avifBytes, OutputFormat::Avif), reference);
    row.cells["avifenc"][limitKB] = a;
    fs::remove(webp);
    fs::remove(avif);
  }
  return row;
}

int Main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: format_report <box> <limitKB>[,<limitKB>...] photo...\n");
    return 2;
  }
  const int box = std::atoi(argv[1]);
  std::vector<int> limits;
  std::stringstream list(argv[2]);
  for (std::string item; std::getline(list, item, ',');) limits.push_back(std::stoi(item));
  const fs::path scratch =
      fs::temp_directory_path() / ("shrinkwell-format-report-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  std::vector<Photo> photos;
  for (int i = 3; i < argc; ++i) {
    photos.push_back(Measure(argv[i], box, limits, scratch));
    std::fprintf(stderr, "%s done\n", photos.back().name.c_str());
  }
  fs::remove_all(scratch);

  const char* columns[] = {"jpeg", "webp", "avif", "cwebp", "avifenc"};
  for (const int limitKB : limits) {
    std::printf("\nbudget %d KB (%lld bytes), fit %d: bytes, quality, SSIM, processor s, steps\n",
                limitKB, static_cast<long long>(limitKB) * 1024, box);
    std::printf("%-30s", "photo");
    for (const char* c : columns) std::printf(" | %-30s", c);
    std::printf("\n");
    std::map<std::string, Cell> sum;
    double prepare = 0;
    for (const Photo& p : photos) {
      std::printf("%-30.30s", p.name.c_str());
      prepare += p.prepare;
      for (const char* c : columns) {
        const Cell& x = p.cells.at(c).at(limitKB);
        std::printf(" | %7lld q%-3d %.4f %6.2f %2d%s", static_cast<long long>(x.bytes), x.quality,
                    x.ssim, x.seconds, x.steps, x.over ? "!" : " ");
        Cell& s = sum[c];
        s.bytes += x.bytes;
        s.ssim += x.ssim;
        s.seconds += x.seconds;
        s.steps += x.steps;
        s.over = s.over || x.over;
      }
      std::printf("\n");
    }
    const double n = static_cast<double>(photos.size());
    std::printf("%-30s", "mean");
    for (const char* c : columns) {
      const Cell& s = sum[c];
      std::printf(" | %7.0f      %.4f %6.2f %4.1f%s", static_cast<double>(s.bytes) / n, s.ssim / n,
                  s.seconds / n, s.steps / n, s.over ? "!" : " ");
    }
    std::printf("\n");
    const double prep = prepare / n;
    std::printf(
        "per photo: decode and resize %.2f s; job (that + search) jpeg %.2f s, webp %.2f s (%.1f x "
        "jpeg), avif %.2f s (%.1f x jpeg)\n",
        prep, prep + sum["jpeg"].seconds / n, prep + sum["webp"].seconds / n,
        (prep + sum["webp"].seconds / n) / (prep + sum["jpeg"].seconds / n),
        prep + sum["avif"].seconds / n,
        (prep + sum["avif"].seconds / n) / (prep + sum["jpeg"].seconds / n));
    std::printf("webp: %.2f x faster than cwebp -size -pass 10, SSIM %+.4f against jpeg\n",
                sum["cwebp"].seconds / sum["webp"].seconds, (sum["webp"].ssim - sum["jpeg"].ssim) / n);
    std::printf("avif: %.2f x faster than the avifenc bisection, SSIM %+.4f against jpeg\n",
                sum["avifenc"].seconds / sum["avif"].seconds,
                (sum["avif"].ssim - sum["jpeg"].ssim) / n);
    std::printf("over the limit (!): %s\n",
                sum["webp"].over || sum["avif"].over || sum["jpeg"].over ? "OURS WENT OVER" : "none of ours");
  }
  return 0;
}

}  // namespace
}  // namespace sw

int main(int argc, char** argv) { return sw::Main(argc, argv); }
