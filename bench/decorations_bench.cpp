// The decorations of one picture (frame with a blurred background, two lines of text with a
// shadow) next to the resize and the encode of the same picture. Decorations run once per
// picture and should cost less than the encode, which the size search repeats.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>

#include "decorations/frame.h"
#include "decorations/layers.h"
#include "decorations/text_layer.h"
#include "photo_like.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/processing/resample.h"
#include "pipeline/parallel.h"

namespace sw {
namespace {

constexpr int kWidth = 1600, kHeight = 1067;

const TBitmap32& Picture() {
  static const TBitmap32 picture = bench::PhotoLike(kWidth, kHeight);
  return picture;
}

// The frame window's defaults with the blurred background switched on or off.
FrameOptions Frame(bool blur = true) {
  FrameOptions o;
  o.blur = blur;
  return o;
}

void SetUpText(TDFLayerText& layer, int aaLevel) {
  layer.Location = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
  layer.Text = "Shrinkwell on the bridge\rSummer 2024";
  layer.Font.Size = 28;
  layer.AALevel = aaLevel;
  layer.VertAlign = 2;
  layer.OffsetX = 60;
  layer.OffsetY = 60;
  layer.Shadow.Enabled = true;
  layer.Shadow.OffsetX = 5;
  layer.Shadow.OffsetY = 5;
}

void BM_FrameLayers(benchmark::State& state) {
  TLayerCollection layers;
  TFrameLayers held;
  const FrameOptions options = Frame(state.range(0) != 0);
  for (auto _ : state) DrawFrameLayers(Picture(), layers, options, held);
}
// Argument 1: with the blurred background, which is a Gaussian blur of the whole picture.
BENCHMARK(BM_FrameLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextLayer(benchmark::State& state) {
  TDFLayerText layer;
  SetUpText(layer, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    layer.NeedsRedraw = true;
    layer.Redraw();
  }
}
BENCHMARK(BM_TextLayer)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// All of it as a batch run does it: both frame layers, the text, and the flattening.
void BM_DecorationsFlattened(benchmark::State& state) {
  const FrameOptions options = Frame(state.range(0) != 0);
  for (auto _ : state) {
    TLayerCollection layers;
    TFrameLayers held;
    DrawFrameLayers(Picture(), layers, options, held);
    auto* text = layers.Add<TDFLayerText>();
    SetUpText(*text, 4);
    text->NeedsRedraw = true;
    text->Redraw();
    TBitmap32 flat;
    PaintLayers(Picture(), layers, flat);
    benchmark::DoNotOptimize(flat.Bits());
  }
}
BENCHMARK(BM_DecorationsFlattened)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResizeTo1600(benchmark::State& state) {
  static const TBitmap32 large = bench::PhotoLike(2448, 1632);
  for (auto _ : state) {
    TBitmap32 target(kWidth, kHeight);
    ResampleLanczos(large, target, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(target.Bits());
  }
}
BENCHMARK(BM_ResizeTo1600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeQuality90(benchmark::State& state) {
  const std::string file =
      (std::filesystem::temp_directory_path() / "shrinkwell-decorations-bench.JPG").string();
  for (auto _ : state) WriteJpegFile(Picture(), file, 90);
  std::filesystem::remove(file);
}
BENCHMARK(BM_EncodeQuality90)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace sw

int main(int argc, char** argv) {
  // Parallel parts run on one thread per processor, as in the program.
  sw::TThreadPool threads;
  sw::TThreadPool::Use useThreads(threads);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // glyphs need an application, not a screen
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
