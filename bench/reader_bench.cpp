// Loads a 24-megapixel PNG and TIFF through our readers and through libpng and libtiff
// alone (into a plain buffer), so that the readers' own overhead shows. The files are
// written to /tmp when the benchmark starts.
// HEIF and AVIF: a 10.7-megapixel phone photo (bench/data/photos) coded with libheif's
// encoders, and a 64 x 64 picture, each decoded in the decoder's own process (as the program
// does) and in this one, so that the cost of the process shows: a fixed part (starting it)
// and a part per pixel (the pixels come back through a pipe).
#include <benchmark/benchmark.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pipeline/formats/heif_child.h"
#include "pipeline/formats/heif_reader.h"
#include "pipeline/formats/jpeg_codec.h"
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

std::string HeifPath(const char* kind) {
  return "/tmp/shrinkwell_bench_" + std::to_string(getpid()) + kind;
}

extern "C" heif_error AppendBytes(heif_context*, const void* data, size_t size, void* out) {
  auto* file = static_cast<std::FILE*>(out);
  std::fwrite(data, 1, size, file);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Writes picture as HEIC or AVIF, as a phone or an encoder at its usual settings would.
void WriteHeif(const sw::TBitmap32& picture, heif_compression_format codec,
               const std::string& path) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, codec, &encoder);
  heif_encoder_set_lossy_quality(encoder, 85);
  heif_encoder_set_parameter_integer(encoder, "speed", 9);  // aom only: the quickest
  heif_image* image = nullptr;
  heif_image_create(picture.Width(), picture.Height(), heif_colorspace_RGB,
                    heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, picture.Width(), picture.Height(), 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const sw::TColor32 c = picture.Pixel(x, y);
      std::uint8_t* p = plane + static_cast<std::ptrdiff_t>(y) * stride + x * 3;
      p[0] = sw::RedOf(c);
      p[1] = sw::GreenOf(c);
      p[2] = sw::BlueOf(c);
    }
  }
  heif_image_handle* handle = nullptr;
  heif_context_encode_image(context, image, encoder, nullptr, &handle);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  heif_writer writer{1, AppendBytes};
  heif_context_write(context, &writer, file);
  std::fclose(file);
  heif_image_handle_release(handle);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
}

void WriteHeifFiles() {
  heif_init(nullptr);
  sw::TBitmap32 photo;
  sw::ReadJpegFile(&photo, std::string(SHRINKWELL_BENCH_DATA) + "/photos/Bridge_by_Sander_Klootwijk.jpg");
  WriteHeif(photo, heif_compression_HEVC, HeifPath(".heic"));
  WriteHeif(photo, heif_compression_AV1, HeifPath(".avif"));
  sw::TBitmap32 small(64, 64);
  small.CopyFrom(0, 0, photo);
  WriteHeif(small, heif_compression_HEVC, HeifPath("_small.heic"));
}

// Decodes the file in the decoder's own process (range 1) or in this one (range 0).
void Heif(benchmark::State& state, const char* kind) {
  sw::SetHeifDecoding(state.range(0) != 0 ? sw::THeifDecoding::kChildProcess
                                          : sw::THeifDecoding::kInProcess);
  for (auto _ : state) {
    sw::TBitmap32 pic;
    sw::ReadHeifFile(HeifPath(kind), pic);
    benchmark::DoNotOptimize(pic.Bits());
  }
  sw::SetHeifDecoding(sw::THeifDecoding::kChildProcess);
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
BENCHMARK_CAPTURE(Heif, heic_10mp, ".heic")->ArgName("child")->Arg(0)->Arg(1)
    ->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(Heif, avif_10mp, ".avif")->ArgName("child")->Arg(0)->Arg(1)
    ->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(Heif, heic_64x64, "_small.heic")->ArgName("child")->Arg(0)->Arg(1)
    ->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
  // Parallel parts run on one thread per processor, as in the program.
  sw::TThreadPool threads;
  sw::TThreadPool::Use useThreads(threads);
  WriteFiles();
  WriteHeifFiles();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(PngPath().c_str());
  std::remove(TiffPath().c_str());
  for (const char* kind : {".heic", ".avif", "_small.heic"}) std::remove(HeifPath(kind).c_str());
  return 0;
}
