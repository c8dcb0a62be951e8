// The cost of colour management per 12-megapixel photo: the conversion of a decoded Adobe
// RGB photo into sRGB (with its transform cached, as in a batch of photos from one camera,
// and once more with the transform built first), next to the whole path from file to a
// JPEG of at most 300 KB in a 1600 x 1600 box. The share of the conversion in that path is
// reported as colour_share_pct; the goal is under 10.

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <random>

#include "photo_like.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/colour/colour_profile.h"
#include "pipeline/processing/compress.h"
#include "pipeline/processing/prepare.h"

namespace sw {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 4240, kHeight = 2832;  // 12 megapixels at 3:2

std::vector<std::uint8_t> AdobeRgbProfile() {
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(gamma);
  return bytes;
}

// The photo as a JPEG whose APP2 segment carries the profile.
struct TaggedPhoto {
  std::vector<std::uint8_t> profile = AdobeRgbProfile();
  std::string file;

  TaggedPhoto() {
    std::random_device rd;
    file = (fs::temp_directory_path() / ("shrinkwell-colour-bench-" + std::to_string(rd()) + ".jpg"))
               .string();
    std::vector<std::uint8_t> encoded;
    WriteJpegStream(bench::PhotoLike(kWidth, kHeight), encoded, 92);
    std::vector<std::uint8_t> app2 = {0xFF, 0xE2, 0, 0, 'I', 'C', 'C', '_', 'P', 'R', 'O',
                                      'F', 'I', 'L', 'E', 0, 1, 1};
    app2.insert(app2.end(), profile.begin(), profile.end());
    const std::size_t length = app2.size() - 2;
    app2[2] = static_cast<std::uint8_t>(length >> 8);
    app2[3] = static_cast<std::uint8_t>(length);
    encoded.insert(encoded.begin() + 2, app2.begin(), app2.end());
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(encoded.data(), 1, encoded.size(), f);
    std::fclose(f);
  }
  ~TaggedPhoto() { std::remove(file.c_str()); }
};

const TaggedPhoto& Photo() {
  static const TaggedPhoto photo;
  return photo;
}

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void BM_ColourConversion(benchmark::State& state) {
  const TaggedPhoto& photo = Photo();
  const bool cached = state.range(0) != 0;
  const TBitmap32 decoded = bench::PhotoLike(kWidth, kHeight);
  for (auto _ : state) {
    TBitmap32 picture = decoded;
    if (!cached) ClearColourTransformCache();
    const auto t = Clock::now();
    ConvertToSrgb(picture, photo.profile.data(), photo.profile.size());
    state.SetIterationTime(Since(t));
  }
}
BENCHMARK(BM_ColourConversion)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// Load (decode and convert), prepare and compress, as a batch run does per photo.
void BM_JobWithProfile(benchmark::State& state) {
  const TaggedPhoto& photo = Photo();
  const std::string workFile = photo.file + ".work.jpg";
  PrepareOptions prepare;
  prepare.resize = true;
  prepare.width = prepare.height = 1600;
  CompressOptions compress;
  compress.limit = {true, 300, 90};
  const FrameSizer noFrame = [](int, int) { return TFrameSizes{}; };
  const TBitmap32 decoded = bench::PhotoLike(kWidth, kHeight);
  // Processor time of the whole process as well: on a busy machine the wall-clock times of
  // both parts stretch with the load, the processor time they take does not.
  const auto cpu = [] { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; };
  for (auto _ : state) {
    auto t = Clock::now();
    const double jobCpuStart = cpu();
    TBitmap32 source;
    TimgData metadata;
    const LoadResult loaded = LoadPicture(photo.file, false, source, metadata);
    TBitmap32 view = PrepareCanvas(source, prepare, noFrame);
    CompressPicture(view, metadata, loaded.hasExif, compress);
    const double job = Since(t);
    const double jobCpu = cpu() - jobCpuStart;
    TBitmap32 copy = decoded;
    t = Clock::now();
    const double colourCpuStart = cpu();
    ConvertToSrgb(copy, photo.profile.data(), photo.profile.size());
    const double colour = Since(t);
    const double colourCpu = cpu() - colourCpuStart;
    state.SetIterationTime(job);
    state.counters["colour_ms"] = colour * 1000;
    state.counters["colour_share_pct"] = 100 * colour / job;
    state.counters["colour_cpu_ms"] = colourCpu * 1000;
    state.counters["colour_cpu_share_pct"] = 100 * colourCpu / jobCpu;
  }
  std::remove(workFile.c_str());
}
BENCHMARK(BM_JobWithProfile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sw

BENCHMARK_MAIN();
