// A click on a 24-megapixel JPEG in the main window (resize to 1600 x 1600, 300 KB limit), from
// the click to the shown result, next to the pipeline's own steps for the same file.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "run/program_folder.h"
#include "photo_like.h"
#include "pipeline/processing/compress.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/processing/prepare.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "ui/numeric_edit.h"
#include "pipeline/parallel.h"

namespace sw {
namespace {

// Google Benchmark may call a benchmark function several times to settle its iteration count, so
// the static makes the folder and the large JPEG only once. Both benchmarks come here before their
// loops, which keeps that work out of the timing.
const std::filesystem::path& Scratch() {
  static const std::filesystem::path folder = [] {
    auto f = std::filesystem::temp_directory_path() / "shrinkwell-preview-bench";
    std::filesystem::create_directories(f / "Language");
    for (const char* lng : {"english.lng", "german.lng"}) {
      std::filesystem::copy_file(std::string(SHRINKWELL_LANGUAGE_DIR) + "/" + lng, f / "Language" / lng,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    WriteJpegFile(bench::PhotoLike(6000, 4000, "seeding"), (f / "photo24.jpg").string(), 92);
    return f;
  }();
  return folder;
}

std::string Photo() { return (Scratch() / "photo24.jpg").string(); }

void BM_ClickToShownPreview(benchmark::State& state) {
  SetProgramFolder(Scratch().string());
  std::filesystem::current_path(Scratch());
  TForm1 form({"shrinkwell"});
  form.show();
  // The same 1600 x 1600 box and 300 KB limit stand in BM_PipelineAlone; change them together or
  // the two times no longer compare.
  form.cbResize->setChecked(true);
  form.dfWidth->SetValue(1600);
  form.dfHeight->SetValue(1600);
  form.cbReduce->setChecked(true);
  form.dfSizeKB->SetValue(300);
  form.AddFiles({QString::fromStdString(Photo())});
  QTreeWidgetItem* item = form.lvFiles->topLevelItem(0);
  for (auto _ : state) {
    form.PreviewItem(item);
    QCoreApplication::processEvents();  // the view repaints
  }
  state.counters["quality"] = form.dfJPGQual->AsInteger();
}

void BM_PipelineAlone(benchmark::State& state) {
  std::filesystem::current_path(Scratch());
  int quality = 0;
  for (auto _ : state) {
    TBitmap32 picture;
    TimgData metadata;
    // Without a LoadHint the photo is decoded at full resolution, and PrepareCanvas shrinks all 24
    // megapixels.
    const auto loaded = LoadPicture(Photo(), false, picture, metadata);
    TBitmap32 view = PrepareCanvas(picture, {true, 1600, 1600}, [](int, int) {
      return TFrameSizes{};
    });
    CompressOptions options;
    // In order: limit on, 300 KB, fixed quality.
    options.limit = {true, 300, 90};
    quality = CompressPicture(view, metadata, loaded.hasExif, options).quality;
  }
  state.counters["quality"] = quality;
}

BENCHMARK(BM_ClickToShownPreview)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PipelineAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace sw

int main(int argc, char** argv) {
  // Parallel parts run on one thread per processor, as in the program.
  sw::TThreadPool threads;
  // Declared after the pool, so it is destroyed before the pool it refers to.
  sw::TThreadPool::Use useThreads(threads);
  // Must come before QApplication, which picks its platform when constructed. The 0 keeps a value
  // already set in the environment, so a run on a real screen stays possible.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Scratch() builds the folder on its first call, so when a filter leaves no benchmark to run, it
  // is made here just to be removed.
  std::filesystem::remove_all(sw::Scratch());
  return 0;
}
