// Per photo and budget, our three formats against each other and WebP and AVIF against the
// peers' way of meeting a size (bench/formats.sh runs it):
// - ours: the size search of JPEG, WebP and AVIF on the fitted picture (shrunk on load and
//   resized as a job does), metadata kept: bytes, quality, processor seconds, steps;
// - cwebp -size <limit> -pass 10 and an avifenc bisection over its quantiser (-s 6, 4:2:0,
//   one thread, the smallest quantiser whose file fits), both on the same fitted picture
//   written as PNG: bytes, processor seconds, whether the file went over the limit. Their
//   files carry no metadata, so their limit is ours less the metadata our file of that format
//   carries (up to a quarter of the limit: 25 KB of Elephants' 49 KB of EXIF and XMP at 100 KB);
// - SSIM of every file against the reference: the full-resolution decode resized with our
//   Lanczos to the output size, not encoded.
// Usage: format_report [--only=jpeg,webp,avif,cwebp,avifenc] [--repeat=N] <box>
//        <limitKB>[,<limitKB>...] photo...

#include <sys/resource.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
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

// What a run measures: the columns (all five unless --only names some) and how often each
// search is timed (--repeat; the median counts, and a photo's searches take turns, ours next
// to the peers', so that a change of the machine's load falls on all alike).
struct Options {
  std::vector<std::string> columns = {"jpeg", "webp", "avif", "cwebp", "avifenc"};
  int repeat = 1;
  bool Has(const std::string& column) const {
    return std::find(columns.begin(), columns.end(), column) != columns.end();
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Photo Measure(const std::string& photo, int box, const std::vector<int>& limits,
              const fs::path& scratch, const Options& run) {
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
    std::map<std::string, std::vector<double>> times;
    // The peers write no metadata: they get the bytes our file of the format leaves to the
    // picture, so that both compress the picture into the same room.
    std::map<OutputFormat, std::int64_t> room;
    for (int round = 0; round < run.repeat; ++round) {
      for (const OutputFormat format : kOutputFormats) {
        if (!run.Has(OutputFormatName(format))) continue;
        TimgData m = metadata;
        CompressOptions options;
        options.format = format;
        options.limit = {true, limitKB, 90};
        Cell c;
        const double t = ProcessSeconds();
        CompressResult r = CompressPicture(canvas, m, loaded.hasExif, options,
                                           [&](std::int64_t, int) { ++c.steps; });
        times[OutputFormatName(format)].push_back(ProcessSeconds() - t);
        room[format] = limit - r.metadataBytes;
        if (round > 0) continue;
        c.bytes = r.Size();
        c.quality = r.quality;
        c.over = r.Size() > limit;
        c.ssim = Ssim(Decoded(r.bytes, format), reference);
        row.cells[OutputFormatName(format)][limitKB] = c;
      }
      // A peer's way, given the room our file of that format leaves for the picture.
      const auto peer = [&](const char* column, OutputFormat format, const char* file,
                            Cell (*encode)(const std::string&, std::int64_t, const std::string&)) {
        if (!run.Has(column)) return;
        const std::string out = (scratch / file).string();
        const std::int64_t peerLimit = room.count(format) ? room[format] : limit;
        Cell c = encode(png, peerLimit, out);
        times[column].push_back(c.seconds);
        if (round == 0) {
          const auto bytes = ReadAll(out);
          c.bytes = static_cast<std::int64_t>(bytes.size());
          c.over = c.bytes > peerLimit;
          c.ssim = Ssim(Decoded(bytes, format), reference);
          row.cells[column][limitKB] = c;
        }
        fs::remove(out);
      };
      peer("cwebp", OutputFormat::Webp, "peer.webp", PeerWebp);
      peer("avifenc", OutputFormat::Avif, "peer.avif", PeerAvif);
    }
    for (const auto& [column, seconds] : times) row.cells[column][limitKB].seconds = Median(seconds);
  }
  return row;
}

int Main(int argc, char** argv) {
  Options run;
  int first = 1;
  for (; first < argc && std::string(argv[first]).rfind("--", 0) == 0; ++first) {
    const std::string option = argv[first];
    if (option.rfind("--only=", 0) == 0) {
      run.columns.clear();
      std::stringstream names(option.substr(7));
      for (std::string name; std::getline(names, name, ',');) run.columns.push_back(name);
    } else if (option.rfind("--repeat=", 0) == 0) {
      run.repeat = std::max(1, std::atoi(option.c_str() + 9));
    } else {
      first = argc;  // unknown: the usage
    }
  }
  if (argc - first < 3) {
    std::fprintf(stderr,
                 "usage: format_report [--only=jpeg,webp,avif,cwebp,avifenc] [--repeat=N] <box> "
                 "<limitKB>[,<limitKB>...] photo...\n");
    return 2;
  }
  const int box = std::atoi(argv[first]);
  std::vector<int> limits;
  std::stringstream list(argv[first + 1]);
  for (std::string item; std::getline(list, item, ',');) limits.push_back(std::stoi(item));
  const fs::path scratch =
      fs::temp_directory_path() / ("shrinkwell-format-report-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  std::vector<Photo> photos;
  for (int i = first + 2; i < argc; ++i) {
    photos.push_back(Measure(argv[i], box, limits, scratch, run));
    std::fprintf(stderr, "%s done\n", photos.back().name.c_str());
  }
  fs::remove_all(scratch);

  const std::vector<std::string>& columns = run.columns;
  for (const int limitKB : limits) {
    std::printf("\nbudget %d KB (%lld bytes; the peers' less our metadata), fit %d: bytes, quality, "
                "SSIM, processor s%s, steps\n",
                limitKB, static_cast<long long>(limitKB) * 1024, box,
                run.repeat > 1 ? (" (median of " + std::to_string(run.repeat) + ")").c_str() : "");
    std::printf("%-30s", "photo");
    for (const auto& c : columns) std::printf(" | %-30s", c.c_str());
    std::printf("\n");
    std::map<std::string, Cell> sum;
    double prepare = 0;
    for (const Photo& p : photos) {
      std::printf("%-30.30s", p.name.c_str());
      prepare += p.prepare;
      for (const auto& c : columns) {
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
    for (const auto& c : columns) {
      const Cell& s = sum[c];
      std::printf(" | %7.0f      %.4f %6.2f %4.1f%s", static_cast<double>(s.bytes) / n, s.ssim / n,
                  s.seconds / n, s.steps / n, s.over ? "!" : " ");
    }
    std::printf("\n");
    const double prep = prepare / n;
    const auto job = [&](const char* c) { return prep + sum[c].seconds / n; };
    std::printf("per photo: decode and resize %.2f s", prep);
    if (run.Has("jpeg")) {
      std::printf("; job (that + search) jpeg %.2f s", job("jpeg"));
      for (const char* c : {"webp", "avif"}) {
        if (run.Has(c)) std::printf(", %s %.2f s (%.1f x jpeg)", c, job(c), job(c) / job("jpeg"));
      }
    }
    std::printf("\n");
    struct Peer {
      const char* ours;
      const char* column;
      const char* way;
    };
    for (const Peer& p : {Peer{"webp", "cwebp", "cwebp -size -pass 10"},
                          Peer{"avif", "avifenc", "the avifenc bisection"}}) {
      const std::string ours = p.ours;
      if (!run.Has(ours)) continue;
      std::printf("%s:", p.ours);
      if (run.Has(p.column)) {
        std::printf(" %.2f x faster than %s, SSIM %+.4f against it;",
                    sum[p.column].seconds / sum[ours].seconds, p.way,
                    (sum[ours].ssim - sum[p.column].ssim) / n);
      }
      if (run.Has("jpeg")) std::printf(" SSIM %+.4f against jpeg", (sum[ours].ssim - sum["jpeg"].ssim) / n);
      std::printf("\n");
    }
    std::printf("over the limit (!): %s\n",
                sum["webp"].over || sum["avif"].over || sum["jpeg"].over ? "OURS WENT OVER" : "none of ours");
  }
  return 0;
}

}  // namespace
}  // namespace sw

int main(int argc, char** argv) { return sw::Main(argc, argv); }
