// The size search on photo-sized pictures, next to one encode at the quality it finds: the
// ratio of the two is the figure to watch (the search encodes six to twenty times).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "photo_like.h"
#include "pipeline/processing/compress.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/metadata.h"

namespace sw {
namespace {

// The first call builds both pictures, whichever width it asks for, and the function statics keep
// them, so later calls cost nothing. Any width other than 1600 yields the 6000 x 4000 picture.
const TBitmap32& Picture(int width) {
  static const TBitmap32 small = bench::PhotoLike(1600, 1067);
  static const TBitmap32 large = bench::PhotoLike(6000, 4000, "seeding");
  return width == 1600 ? small : large;
}

int FoundQuality(const TBitmap32& picture, int limitKB) {
  TimgData metadata;
  // The picture is shared by all runs and const, so the search gets its own copy.
  TBitmap32 view = picture;
  CompressOptions options;
  options.limit = {true, limitKB, 90};
  return CompressPicture(view, metadata, false, options).quality;
}

void BM_SizeSearch(benchmark::State& state) {
  const TBitmap32& picture = Picture(static_cast<int>(state.range(0)));
  const int limitKB = static_cast<int>(state.range(1));
  TimgData metadata;
  CompressOptions options;
  options.limit = {true, limitKB, 90};
  int steps = 0, quality = 0;
  for (auto _ : state) {
    // The copy is made inside the timed loop, so its cost is part of the reported time.
    TBitmap32 view = picture;
    // Reset on each pass, so the counter shows the callbacks of the last search and not a sum over
    // all passes.
    steps = 0;
    quality = CompressPicture(view, metadata, false, options, [&](std::int64_t, int) { ++steps; })
                  .quality;
  }
  state.counters["quality"] = quality;
  state.counters["encodes"] = steps;
}

void BM_OneEncodeAtFoundQuality(benchmark::State& state) {
  const TBitmap32& picture = Picture(static_cast<int>(state.range(0)));
  // The search runs ahead of the loop, which leaves only the encodes in the measured time.
  const int quality = FoundQuality(picture, static_cast<int>(state.range(1)));
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) WriteJpegStream(picture, bytes, quality);
  state.counters["quality"] = quality;
}

// Each pair is the picture width and the limit in KB; both benchmarks need the same pairs for
// their times to be compared.
BENCHMARK(BM_SizeSearch)->Args({1600, 200})->Args({6000, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneEncodeAtFoundQuality)
    ->Args({1600, 200})
    ->Args({6000, 2000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sw

BENCHMARK_MAIN();
