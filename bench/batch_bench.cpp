// An unattended run of the program ("/Auto=1") over 20 photos of 12 to 24 megapixels, resized
// into 1600 x 1600 and held to 300 KB, next to the pipeline's own steps (load, prepare,
// compress) for the same photos in this process. The gap between the two is what the batch
// run adds: start-up, the window, copying, settings.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "photo_like.h"
#include "pipeline/processing/compress.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/processing/prepare.h"
#include "pipeline/parallel.h"

namespace sw {
namespace {

namespace fs = std::filesystem;
constexpr int kPhotos = 20;
constexpr int kBox = 1600;
constexpr int kLimitKB = 300;

// The program folder with the photos in pics/, made once for the whole bench.
struct BenchFolder {
  fs::path root;
  std::vector<std::string> photos;

  BenchFolder() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("shrinkwell-batch-bench-" + std::to_string(rd()));
    fs::create_directories(root / "pics");
    fs::create_directories(root / "out");
    fs::copy_file(SHRINKWELL_EXE, root / "shrinkwell");
    fs::copy(SHRINKWELL_LANGUAGE_DIR, root / "Language", fs::copy_options::recursive);
    for (int i = 0; i < kPhotos; ++i) {
      // 12 to 24 megapixels at 3:2, every fourth one upright, from both sample photos.
      const double pixels = (12.0 + 12.0 * i / (kPhotos - 1)) * 1e6;
      int w = static_cast<int>(std::sqrt(pixels * 1.5)), h = w * 2 / 3;
      if (i % 4 == 3) std::swap(w, h);
      const std::string path = (root / "pics" / ("photo" + std::to_string(i) + ".jpg")).string();
      WriteJpegFile(bench::PhotoLike(w, h, i % 2 == 0 ? "bridge" : "seeding"), path, 92);
      photos.push_back(path);
    }
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void WriteSettings() const {
    std::ofstream(root / "Shrinkwell.ini")
        << "[Main]\nLanguage=english\nResize=1\nResizeWidth=" << kBox << "\nResizeHeight=" << kBox
        << "\nReduce=1\nReduceToKB=" << kLimitKB
        << "\n[Destination]\nDirSource=0\nDirFixed=1\nDestDir=" << (root / "out").string()
        << "\nNamePrefix=1\nPrefix=comp_\n";
  }
};

const BenchFolder& Folder() {
  static const BenchFolder folder;
  return folder;
}

void BM_UnattendedRun(benchmark::State& state) {
  const BenchFolder& folder = Folder();
  QStringList arguments{"/Auto=1"};
  for (const auto& p : folder.photos) arguments << QString::fromStdString(p);
  for (auto _ : state) {
    fs::remove_all(folder.root / "out");
    folder.WriteSettings();
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(folder.root.string()));
    const auto start = std::chrono::steady_clock::now();
    process.start(QString::fromStdString((folder.root / "shrinkwell").string()), arguments);
    process.waitForFinished(-1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (process.exitCode() != 0) {
      state.SkipWithError(process.readAllStandardError().constData());
      return;
    }
    state.counters["s_per_photo"] = seconds / kPhotos;
  }
}
BENCHMARK(BM_UnattendedRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The same work without the program around it: each step timed on its own and summed.
void BM_PipelineSteps(benchmark::State& state) {
  const BenchFolder& folder = Folder();
  const std::string workFile = (folder.root / "bench-work.JPG").string();
  PrepareOptions prepare;
  prepare.resize = true;
  prepare.width = prepare.height = kBox;
  CompressOptions compress;
  compress.limit = {true, kLimitKB, 90};
  const FrameSizer noFrame = [](int, int) { return TFrameSizes{}; };
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  };
  for (auto _ : state) {
    double load = 0, prep = 0, comp = 0;
    for (const auto& photo : folder.photos) {
      TBitmap32 source;
      TimgData metadata;
      auto t = Clock::now();
      const LoadResult loaded = LoadPicture(photo, false, source, metadata);
      load += since(t);
      t = Clock::now();
      TBitmap32 view = PrepareCanvas(source, prepare, noFrame);
      prep += since(t);
      t = Clock::now();
      CompressPicture(view, metadata, loaded.hasExif, compress);
      comp += since(t);
    }
    state.SetIterationTime(load + prep + comp);
    state.counters["s_per_photo"] = (load + prep + comp) / kPhotos;
    state.counters["load_s_per_photo"] = load / kPhotos;
    state.counters["prepare_s_per_photo"] = prep / kPhotos;
    state.counters["compress_s_per_photo"] = comp / kPhotos;
  }
  std::remove(workFile.c_str());
}
BENCHMARK(BM_PipelineSteps)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace sw

int main(int argc, char** argv) {
  // Parallel parts run on one thread per processor, as in the program.
  sw::TThreadPool threads;
  sw::TThreadPool::Use useThreads(threads);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
