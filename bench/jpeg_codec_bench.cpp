// Decode and encode of a 24-megapixel photo-sized picture (6000 x 4000) through the codec
// adapter and TJPEGImage, in memory and through files in the temporary folder.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pipeline/jpeg_codec.h"
#include "pipeline/jpeg_image.h"

namespace sw {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth gradients with some noise: compresses roughly like a photo.
const TBitmap32& Photo() {
  static const TBitmap32 picture = [] {
    TBitmap32 p(kWidth, kHeight);
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y) {
      TColor32* row = p.ScanLine(y);
      for (int x = 0; x < kWidth; ++x) {
        const int noise = static_cast<int>(random() % 24);
        row[x] = Color32(static_cast<std::uint8_t>((x / 24 + noise) & 0xFF),
                         static_cast<std::uint8_t>((y / 16 + noise) & 0xFF),
                         static_cast<std::uint8_t>(((x + y) / 40) & 0xFF));
      }
    }
    return p;
  }();
  return picture;
}

std::string TempFile(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void BM_WriteJpegStream(benchmark::State& state) {
  Photo();  // built once, outside the timing
  std::vector<std::uint8_t> stream;
  for (auto _ : state) {
    WriteJpegStream(Photo(), stream, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(stream.data());
  }
  state.counters["bytes"] = static_cast<double>(stream.size());
  state.counters["MP/s"] =
      benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WriteJpegStream)->Arg(90)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_TJPEGImageCompress(benchmark::State& state) {
  TJPEGImage jpeg;
  for (auto _ : state) {
    jpeg.Assign(Photo());
    jpeg.CompressionQuality = 90;
    jpeg.Compress();
  }
  state.counters["bytes"] = static_cast<double>(jpeg.Data().size());
}
BENCHMARK(BM_TJPEGImageCompress)->Unit(benchmark::kMillisecond);

void BM_ReadJpegFile(benchmark::State& state) {
  const std::string file = TempFile("shrinkwell-bench-24mp.jpg");
  WriteJpegFile(Photo(), file, 90);
  TBitmap32 picture;
  for (auto _ : state) {
    ReadJpegFile(&picture, file);
    benchmark::DoNotOptimize(picture.Bits());
  }
  state.counters["MP/s"] =
      benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove(file);
}
BENCHMARK(BM_ReadJpegFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sw

BENCHMARK_MAIN();
