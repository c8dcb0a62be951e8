/*
 * Decodes a photo from the benchmark data once and resamples it into pictures of the requested
 * size. SourcePhoto fills a static bitmap on the first request for a photo; PhotoLike reads from
 * it and returns a new bitmap. That first request must not come from two threads at once.
 */
#pragma once

// Photo-like test pictures for the benchmarks: a real photo (bench/data/photos) sampled
// bilinearly to the size asked for, from a centred crop of the same aspect ratio.

#include <algorithm>
#include <string>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/jpeg_codec.h"

namespace sw::bench {

inline const TBitmap32& SourcePhoto(const std::string& name) {
  static TBitmap32 bridge, seeding;
  // Any name but "seeding" gives the bridge photo, a misspelt one too.
  TBitmap32& photo = name == "seeding" ? seeding : bridge;
  if (photo.Empty()) {
    const std::string file = name == "seeding" ? "seeding_by_Clements_Engelhardt.jpg"
                                               : "Bridge_by_Sander_Klootwijk.jpg";
    ReadJpegFile(&photo, std::string(SHRINKWELL_BENCH_DATA) + "/photos/" + file);
  }
  return photo;
}

inline TBitmap32 PhotoLike(int width, int height, const std::string& name = "bridge") {
  const TBitmap32& src = SourcePhoto(name);
  // The largest crop of the target's aspect ratio, centred.
  double cropW = src.Width(), cropH = src.Width() * static_cast<double>(height) / width;
  // A 4000 x 2000 photo asked for 6000 x 4000 gives cropH 2667, more than it has, so cropH becomes
  // 2000 and cropW 3000.
  if (cropH > src.Height()) {
    cropH = src.Height();
    cropW = src.Height() * static_cast<double>(width) / height;
  }
  const double x0 = (src.Width() - cropW) / 2, y0 = (src.Height() - cropH) / 2;
  TBitmap32 out(width, height);
  for (int y = 0; y < height; ++y) {
    // The halves line up pixel centres instead of corners. The upper bound keeps iy + 1 inside:
    // with 2000 rows sy ends at 1998.999, so iy is at most 1998.
    const double sy = std::clamp(y0 + (y + 0.5) * cropH / height - 0.5, 0.0, src.Height() - 1.001);
    const int iy = static_cast<int>(sy);
    const double fy = sy - iy;
    for (int x = 0; x < width; ++x) {
      const double sx = std::clamp(x0 + (x + 0.5) * cropW / width - 0.5, 0.0, src.Width() - 1.001);
      const int ix = static_cast<int>(sx);
      const double fx = sx - ix;
      const TColor32 a = src.Pixel(ix, iy), b = src.Pixel(ix + 1, iy);
      const TColor32 c = src.Pixel(ix, iy + 1), d = src.Pixel(ix + 1, iy + 1);
      auto mix = [&](int shift) {
        const double top = ((a >> shift) & 255) * (1 - fx) + ((b >> shift) & 255) * fx;
        const double bottom = ((c >> shift) & 255) * (1 - fx) + ((d >> shift) & 255) * fx;
        // The cast truncates, so adding 0.5 rounds to nearest.
        return static_cast<std::uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
      };
      out.Pixel(x, y) = Color32(mix(16), mix(8), mix(0));
    }
  }
  return out;
}

}  // namespace sw::bench
