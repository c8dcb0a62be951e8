// Decode and encode of a 24-megapixel photo-sized picture (6000 x 4000) through the codec
// adapter and TJPEGImage, in memory and through files in the temporary folder.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <jpeglib.h>
#include <random>
#include <string>
#include <vector>

#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_image.h"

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

// libjpeg-turbo alone on the same file: read it, decode into a new plain BGRA buffer (as
// ReadJpegFile delivers a new picture each time). Our overhead should stay within a few
// percent of this.
void BM_LibjpegAlone(benchmark::State& state) {
  const std::string file = TempFile("shrinkwell-bench-24mp-alone.jpg");
  WriteJpegFile(Photo(), file, 90);
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> data{std::istreambuf_iterator<char>(in), {}};
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), data.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t{info.output_width} * 4;
    std::unique_ptr<unsigned char[]> pixels(new unsigned char[stride * info.output_height]);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.get() + stride * info.output_scanline;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.get());
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sw

BENCHMARK_MAIN();
