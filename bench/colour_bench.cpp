// The cost of colour management per 12-megapixel Adobe RGB photo. BM_ColourConversion: the
// conversion of the whole decoded photo into sRGB (with its transform cached, as in a batch
// of photos from one camera, and once more with the transform built first). BM_Job: the
// batch job itself (RunJob) on the tagged photo, next to what colour management adds to it:
// loading the tagged photo as the job does (a JPEG is decoded DCT-scaled when the box allows,
// SmallestDecodeFor, and its rows are converted as the decoder writes them, before any
// resize) against loading its untagged twin the same way. colour_cpu_share_pct is that
// difference's share of the job's processor time; the goal is under 10. convert_whole_cpu_ms:
// for comparison, the conversion as a pass of its own over the decoded picture. Arguments:
// the box (0: no resize), the size limit in KB (0: fixed quality 90), and the kernel of the
// matrix-shaper conversion (1: AVX-512 where the processor has it, 0: the portable one; wide_kernel says
// which ran).

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <random>

#include "batch/job.h"
#include "photo_like.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/picture_colour.h"
#include "pipeline/colour/colour_profile.h"
#include "pipeline/colour/shaper_wide.h"
#include "pipeline/parallel.h"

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

// The photo as a JPEG whose APP2 segment carries the profile, and the same JPEG without it.
struct TaggedPhoto {
  std::vector<std::uint8_t> profile = AdobeRgbProfile();
  std::string file;
  std::string untagged;

  TaggedPhoto() {
    std::random_device rd;
    const std::string stem =
        (fs::temp_directory_path() / ("shrinkwell-colour-bench-" + std::to_string(rd()))).string();
    file = stem + ".jpg";
    untagged = stem + "-untagged.jpg";
    std::vector<std::uint8_t> encoded;
    WriteJpegStream(bench::PhotoLike(kWidth, kHeight), encoded, 92);
    Write(untagged, encoded);
    std::vector<std::uint8_t> app2 = {0xFF, 0xE2, 0, 0, 'I', 'C', 'C', '_', 'P', 'R', 'O',
                                      'F', 'I', 'L', 'E', 0, 1, 1};
    app2.insert(app2.end(), profile.begin(), profile.end());
    const std::size_t length = app2.size() - 2;
    app2[2] = static_cast<std::uint8_t>(length >> 8);
    app2[3] = static_cast<std::uint8_t>(length);
    encoded.insert(encoded.begin() + 2, app2.begin(), app2.end());
    Write(file, encoded);
  }
  ~TaggedPhoto() {
    std::remove(file.c_str());
    std::remove(untagged.c_str());
  }

  static void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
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

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The batch job on the tagged photo. Processor time of the whole process as well: on a busy
// machine the wall-clock times stretch with the load, the processor time they take does not.
void BM_Job(benchmark::State& state) {
  const TaggedPhoto& photo = Photo();
  const int box = static_cast<int>(state.range(0));
  const int limitKB = static_cast<int>(state.range(1));
  // Third argument 0: the portable kernel, as on processors without AVX-512.
  EnableWideShaper(state.range(2) != 0);
  state.counters["wide_kernel"] = WideShaperAvailable() ? 1 : 0;
  JobSettings settings;
  settings.main.resize = box > 0;
  settings.main.resizeWidth = settings.main.resizeHeight = box;
  settings.main.reduce = limitKB > 0;
  settings.main.reduceToKB = limitKB;
  // The picture as the job decodes it, before its conversion: the untagged twin, shrunk on
  // load as far as the box allows.
  LoadHint hint;
  if (box > 0) {
    hint.minimumSize = [box](int w, int h) {
      const double scale = std::min(1.0, static_cast<double>(box) / std::max(w, h));
      return SmallestDecodeFor(static_cast<int>(w * scale), static_cast<int>(h * scale));
    };
  }
  TBitmap32 decoded;
  TimgData metadata;
  LoadPicture(photo.untagged, false, decoded, metadata, hint);
  state.counters["converted_mpx"] = decoded.Width() * static_cast<double>(decoded.Height()) / 1e6;
  const auto loadCpu = [&hint](const std::string& file) {
    TBitmap32 picture;
    TimgData store;
    const double cpu = CpuSeconds();
    LoadPicture(file, false, picture, store, hint);
    benchmark::DoNotOptimize(picture.Bits());
    return CpuSeconds() - cpu;
  };
  constexpr int kLoads = 3;  // loads of each file per iteration: the difference is small
  double jobWall = 0, jobCpu = 0, taggedCpu = 0, untaggedCpu = 0, wholeCpu = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    double cpu = CpuSeconds();
    const JobResult result = RunJob(photo.file, settings);
    benchmark::DoNotOptimize(result.bytes.data());
    const double wall = Since(t);
    jobWall += wall;
    jobCpu += CpuSeconds() - cpu;
    state.SetIterationTime(wall);

    for (int i = 0; i < kLoads; ++i) {
      taggedCpu += loadCpu(photo.file);
      untaggedCpu += loadCpu(photo.untagged);
    }
    TBitmap32 copy = decoded;
    cpu = CpuSeconds();
    ConvertToSrgb(copy, photo.profile.data(), photo.profile.size());
    wholeCpu += CpuSeconds() - cpu;
  }
  const double n = static_cast<double>(state.iterations());
  const double colourCpu = (taggedCpu - untaggedCpu) / kLoads;
  state.counters["job_ms"] = 1000 * jobWall / n;
  state.counters["job_cpu_ms"] = 1000 * jobCpu / n;
  state.counters["load_cpu_ms"] = 1000 * untaggedCpu / kLoads / n;
  state.counters["colour_cpu_ms"] = 1000 * colourCpu / n;
  state.counters["convert_whole_cpu_ms"] = 1000 * wholeCpu / n;
  state.counters["colour_cpu_share_pct"] = 100 * colourCpu / jobCpu;
  EnableWideShaper(true);
}
// A 1600 box at 300 KB (as batch_bench), the same box at fixed quality, and the full size at
// fixed quality: the cheapest job around the largest conversion.
BENCHMARK(BM_Job)->Args({1600, 300, 1})->Args({1600, 0, 1})->Args({0, 0, 1})
    ->Args({1600, 300, 0})->Args({1600, 0, 0})->Args({0, 0, 0})->UseManualTime()
    ->Iterations(8)->Unit(benchmark::kMillisecond);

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
