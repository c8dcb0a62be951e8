// Loads a 24-megapixel PNG and TIFF through our readers and through libpng and libtiff
// alone (into a plain buffer), so that the readers' own overhead shows. The files are
// written to /tmp when the benchmark starts.
#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pipeline/formats/png_reader.h"
#include "pipeline/formats/tiff_reader.h"
#include "pipeline/parallel.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photo-like picture: smooth gradients with some noise, so that it compresses like one.
std::vector<std::uint8_t> TestPixels() {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  std::uint32_t noise = 12345;
  std::size_t i = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>((noise >> 16) & 7);
      rgb[i++] = static_cast<std::uint8_t>((x / 24 + n) & 255);
      rgb[i++] = static_cast<std::uint8_t>((y / 16 + n) & 255);
      rgb[i++] = static_cast<std::uint8_t>(((x + y) / 40 + n) & 255);
    }
  }
  return rgb;
}

std::string PngPath() {
  return "/tmp/shrinkwell_bench_" + std::to_string(getpid()) + ".png";
}
std::string TiffPath() {
  return "/tmp/shrinkwell_bench_" + std::to_string(getpid()) + ".tif";
}

void WriteFiles() {
  const std::vector<std::uint8_t> rgb = TestPixels();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  png_image_write_to_file(&image, PngPath().c_str(), 0, rgb.data(), 0, nullptr);

  TIFF* tif = TIFFOpen(TiffPath().c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  for (int y = 0; y < kHeight; ++y) {
    TIFFWriteScanline(
        tif, const_cast<std::uint8_t*>(&rgb[static_cast<std::size_t>(y) * kWidth * 3]), y, 0);
  }
  TIFFClose(tif);
}

void OurPng(benchmark::State& state) {
  for (auto _ : state) {
    sw::TBitmap32 pic;
    sw::ReadPngFile(PngPath(), pic);
    benchmark::DoNotOptimize(pic.Bits());
  }
}

// The baselines allocate their buffer per file too, as any loader must.
void LibpngAlone(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kWidth) * kHeight * 4);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_file(&image, PngPath().c_str());
    image.format = PNG_FORMAT_BGRA;
    png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr);
    benchmark::DoNotOptimize(buffer.data());
  }
}

void OurTiff(benchmark::State& state) {
  for (auto _ : state) {
    sw::TBitmap32 pic;
    sw::ReadTiffFile(TiffPath(), pic);
    benchmark::DoNotOptimize(pic.Bits());
  }
}

void LibtiffAlone(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(kWidth) * kHeight);
    TIFF* tif = TIFFOpen(TiffPath().c_str(), "r");
    TIFFReadRGBAImageOriented(tif, kWidth, kHeight, buffer.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    benchmark::DoNotOptimize(buffer.data());
  }
}

BENCHMARK(OurPng)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(LibpngAlone)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(OurTiff)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(LibtiffAlone)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  // Parallel parts run on one thread per processor, as in the program.
  sw::TThreadPool threads;
  sw::TThreadPool::Use useThreads(threads);
  WriteFiles();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(PngPath().c_str());
  std::remove(TiffPath().c_str());
  return 0;
}
