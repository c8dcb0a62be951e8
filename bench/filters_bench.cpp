// Speed of the picture filters on photo-sized pictures, in megapixels per second.
// Run single-threaded on an idle machine: build/bin/filters_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "decorations/box_blur.h"
#include "decorations/gaussian_blur.h"
#include "pipeline/bitmap32.h"
#include "pipeline/parallel.h"
#include "pipeline/processing/resample.h"
#include "pipeline/processing/sharpen.h"

#if defined(SHRINKWELL_BENCH_VIPS)
#include <vips/vips.h>
#endif

namespace {

using sw::TBitmap32;

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
constexpr int kSmallWidth = 1600, kSmallHeight = 1067;

// Smooth gradients and soft waves with a little noise, as a camera picture has: detail at
// every scale, no large flat areas.
TBitmap32 PhotoLike(int width, int height) {
  TBitmap32 b(width, height);
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      const double wave = 40.0 * std::sin(x * 0.013) * std::cos(y * 0.021);
      auto channel = [&](double base) {
        return static_cast<std::uint8_t>(std::clamp(base + wave + noise, 0.0, 255.0));
      };
      b.Pixel(x, y) = sw::Color32(channel(200.0 * x / width + 20), channel(180.0 * y / height + 30),
                                  channel(120.0 + 60.0 * std::sin((x + y) * 0.002)));
    }
  }
  return b;
}

const TBitmap32& Photo() {
  static const TBitmap32 photo = PhotoLike(kPhotoWidth, kPhotoHeight);
  return photo;
}

const TBitmap32& SmallPhoto() {
  static const TBitmap32 photo = PhotoLike(kSmallWidth, kSmallHeight);
  return photo;
}

void SetRate(benchmark::State& state, std::int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(pixels) / 1e6,
      benchmark::Counter::kIsRate);
}

// Source megapixels per second, as the conversion sees it. Argument: the most threads (1 to
// compare with libvips on one thread, 0 for one per processor as the program runs).
void BM_LanczosDownscale(benchmark::State& state) {
  const TBitmap32& source = Photo();
  TBitmap32 target(kSmallWidth, kSmallHeight);
  sw::TThreadPool pool(static_cast<int>(state.range(0)));
  sw::TThreadPool::Use use(pool);
  for (auto _ : state) {
    sw::ResampleLanczos(source, target, 0, 0, kSmallWidth, kSmallHeight);
    benchmark::DoNotOptimize(target.Bits());
  }
  SetRate(state, std::int64_t{kPhotoWidth} * kPhotoHeight);
}
BENCHMARK(BM_LanczosDownscale)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

#if defined(SHRINKWELL_BENCH_VIPS)
// libvips' own Lanczos-3 reduction (no box pre-shrink) of the same pixels, on one thread,
// with the operation cache off so that every iteration computes. libvips computes in a worker
// thread, so both resamplers are timed by the clock on the wall, not by this thread's CPU.
void BM_VipsReduceLanczos3(benchmark::State& state) {
  const TBitmap32& source = Photo();
  const std::size_t bytes = static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 4;
  for (auto _ : state) {
    VipsImage* in = vips_image_new_from_memory(source.Bits(), bytes, kPhotoWidth, kPhotoHeight, 4,
                                               VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    if (in == nullptr ||
        vips_reduce(in, &out, double(kPhotoWidth) / kSmallWidth,
                    double(kPhotoHeight) / kSmallHeight, "kernel", VIPS_KERNEL_LANCZOS3, nullptr)) {
      state.SkipWithError(vips_error_buffer());
      if (in != nullptr) g_object_unref(in);
      break;
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(out);
    g_object_unref(in);
  }
  SetRate(state, std::int64_t{kPhotoWidth} * kPhotoHeight);
}
BENCHMARK(BM_VipsReduceLanczos3)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
#endif

void BM_Sharpen(benchmark::State& state) {
  TBitmap32 picture = SmallPhoto();
  for (auto _ : state) {
    sw::Sharpen(picture, picture, 0.5f);
    benchmark::DoNotOptimize(picture.Bits());
  }
  SetRate(state, std::int64_t{kSmallWidth} * kSmallHeight);
}
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond);

// Radius 3 with 3 passes, as the text shadow uses it.
void BM_BoxBlur(benchmark::State& state) {
  TBitmap32 picture = SmallPhoto();
  for (auto _ : state) {
    sw::BoxBlur(picture, 3, 3);
    benchmark::DoNotOptimize(picture.Bits());
  }
  SetRate(state, std::int64_t{kSmallWidth} * kSmallHeight);
}
BENCHMARK(BM_BoxBlur)->Unit(benchmark::kMillisecond);

// The frame window's radii: 3 and its largest, 10.
void BM_GaussianBlur(benchmark::State& state) {
  TBitmap32 picture = SmallPhoto();
  sw::BuildGaussianKernels();
  for (auto _ : state) {
    sw::GaussianBlur(picture, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(picture.Bits());
  }
  SetRate(state, std::int64_t{kSmallWidth} * kSmallHeight);
}
BENCHMARK(BM_GaussianBlur)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Parallel parts run on one thread per processor, as in the program.
  sw::TThreadPool threads;
  sw::TThreadPool::Use useThreads(threads);
#if defined(SHRINKWELL_BENCH_VIPS)
  if (VIPS_INIT(argv[0])) return 1;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#if defined(SHRINKWELL_BENCH_VIPS)
  vips_shutdown();
#endif
  return 0;
}
