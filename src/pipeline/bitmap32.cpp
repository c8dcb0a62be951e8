/*
 * Holds 32-bit pictures in one unpadded buffer and provides their size checks, turning, filling,
 * copying and blending. The sizing calls go through Allocate, which applies the caps before it
 * touches the buffer. The buffer's allocator calls back into AdviseHugePages, so the process-wide
 * switch takes effect at allocation time. Row operations reach pixels through ScanLine, which
 * checks no bounds, so the drawing methods clip first.
 */
#include "pipeline/bitmap32.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace sw {

namespace {

// Relaxed access is enough because the flag stands alone and publishes no other data.
std::atomic<bool> hugePages{false};

// Below this a buffer holds at most one huge page, and the advice costs more than it saves.
constexpr std::size_t kHugePageAdviceFrom = 4 << 20;
constexpr std::uintptr_t kHugePage = 2 << 20;

}  // namespace

void SetHugePagesForLargePictures(bool on) {
  hugePages.store(on, std::memory_order_relaxed);
}

void AdviseHugePages(void* p, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  if (bytes < kHugePageAdviceFrom || !hugePages.load(std::memory_order_relaxed)) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  // The start is rounded up and the end down, so the advice never reaches beyond the buffer. For 8
  // MB starting at address 3 MB, the range is 4 MB to 10 MB.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

bool PictureSizeAllowed(std::int64_t width, std::int64_t height) {
  // The sides are tested before the product, so the multiplication cannot overflow even for huge
  // 64-bit arguments.
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

std::string PictureSizeProblem(std::int64_t width, std::int64_t height) {
  if (PictureSizeAllowed(width, height)) return {};
  std::string text = "picture size " + std::to_string(width) + " x " + std::to_string(height) +
                     " is not supported";
  if (width <= 0 || height <= 0) return text;
  // The limit the picture breaks, not one it merely meets: 30000 x 30000 has sides within the
  // limit but 900 megapixels.
  const bool sideBroken = width > kMaxPictureSide || height > kMaxPictureSide;
  // Dividing avoids the overflow that width * height could cause here, where the sides may be far
  // beyond the cap. The return above guarantees that height is not zero.
  const bool pixelsBroken = width > kMaxPicturePixels / height;
  const std::string side = std::to_string(kMaxPictureSide) + " pixels a side";
  const std::string pixels = std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels";
  if (sideBroken && pixelsBroken) {
    text += " (the limit is " + side + " and " + pixels + ")";
  } else if (sideBroken) {
    text += " (the limit is " + side + ")";
  } else {
    // Whole megapixels would round 400.01 down to the limit itself: one decimal, rounded up.
    const std::int64_t tenths = (width * height + 99'999) / 100'000;
    text += " (" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
            " megapixels; the limit is " + pixels + ")";
  }
  return text;
}

TBitmap32::TBitmap32(int width, int height, TColor32 fill) {
  Allocate(width, height);
  Clear(fill);
}

void TBitmap32::Allocate(int width, int height) {
  // One zero side is enough to empty the picture, whatever the other side is, and it also asks for
  // the memory to be given back.
  if (width == 0 || height == 0) {
    width_ = height_ = 0;
    pixels_.clear();
    pixels_.shrink_to_fit();
    return;
  }
  // This comes before any member changes, so a refused size leaves the picture as it was.
  if (!PictureSizeAllowed(width, height)) {
    std::string text = PictureSizeProblem(width, height);
    text[0] = 'P';
    throw Error(text);
  }
  width_ = width;
  height_ = height;
  // Old pixels keep their buffer index, not their x and y, and added ones are uninitialised.
  // Callers must therefore clear or overwrite the whole picture.
  pixels_.resize(static_cast<std::size_t>(width) * height);
}

void TBitmap32::SetSize(int width, int height) {
  Allocate(width, height);
  Clear(0);
}

void TBitmap32::SetSizeForOverwrite(int width, int height) { Allocate(width, height); }

void TBitmap32::Clear(TColor32 fill) {
  std::fill(pixels_.begin(), pixels_.end(), fill);
}

void TBitmap32::Rotate90() {
  // New width is the old height; the old bottom-left pixel becomes the new top-left.
  TPixels turned(pixels_.size());
  const int w = width_, h = height_;
  for (int y = 0; y < h; ++y) {
    const TColor32* src = ScanLine(y);
    for (int x = 0; x < w; ++x) turned[static_cast<std::size_t>(x) * h + (h - 1 - y)] = src[x];
  }
  pixels_.swap(turned);
  std::swap(width_, height_);
}

void TBitmap32::Rotate180() {
  // Reversing the whole buffer reverses both row order and pixel order, which works because rows
  // have no padding between them.
  std::reverse(pixels_.begin(), pixels_.end());
}

void TBitmap32::Mirror() {
  for (int y = 0; y < height_; ++y) std::reverse(ScanLine(y), ScanLine(y) + width_);
}

void TBitmap32::Flip() {
  // Stopping at half the height keeps rows from being swapped back. With 5 rows, 0 and 1 trade
  // with 4 and 3, and row 2 stays.
  for (int y = 0; y < height_ / 2; ++y) {
    std::swap_ranges(ScanLine(y), ScanLine(y) + width_, ScanLine(height_ - 1 - y));
  }
}

void ApplyOrientation(TBitmap32& picture, int orientation) {
  switch (orientation) {
    case 2: picture.Mirror(); break;
    case 3: picture.Rotate180(); break;
    case 4: picture.Flip(); break;
    // Rotate90 takes (x, y) to (h - 1 - y, x) and Mirror then to (y, x), a transpose. The order
    // matters: mirroring first would give the result of case 7.
    case 5: picture.Rotate90(); picture.Mirror(); break;
    case 6: picture.Rotate90(); break;
    case 7: picture.Rotate270(); picture.Mirror(); break;
    case 8: picture.Rotate270(); break;
    default: break;
  }
}

void TBitmap32::Rotate270() {
  TPixels turned(pixels_.size());
  const int w = width_, h = height_;
  for (int y = 0; y < h; ++y) {
    const TColor32* src = ScanLine(y);
    // The old top-right pixel becomes the new top-left: x = w - 1, y = 0 gives index 0.
    for (int x = 0; x < w; ++x) turned[static_cast<std::size_t>(w - 1 - x) * h + y] = src[x];
  }
  pixels_.swap(turned);
  std::swap(width_, height_);
}

void TBitmap32::FillRectS(int x1, int y1, int x2, int y2, TColor32 color) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_);
  y2 = std::min(y2, height_);
  // Reversed rectangles and those wholly outside end here, before std::fill could get a backwards
  // range.
  if (x1 >= x2 || y1 >= y2) return;
  for (int y = y1; y < y2; ++y) std::fill(ScanLine(y) + x1, ScanLine(y) + x2, color);
}

TColor32 BlendOver(TColor32 src, TColor32 dst) {
  const unsigned sa = AlphaOf(src);
  if (sa == 255) return src;
  if (sa == 0) return dst;
  const unsigned da = AlphaOf(dst);
  // out_a = sa + da (1 - sa), colours weighted by their share of out_a; scaled by 255.
  const unsigned dw = da * (255 - sa);  // up to 255^2
  const unsigned outA255 = sa * 255 + dw;
  if (outA255 == 0) return 0;
  auto mix = [&](unsigned s, unsigned d) {
    // Half of outA255 is added to round to nearest. White at alpha 128 over opaque black has dw =
    // 32385 and outA255 = 65025, giving 128 per colour and alpha 255. The sum stays below 2^32
    // even at full values.
    return static_cast<std::uint8_t>((s * sa * 255 + d * dw + outA255 / 2) / outA255);
  };
  const auto outA = static_cast<std::uint8_t>((outA255 + 127) / 255);
  return Color32(mix(RedOf(src), RedOf(dst)), mix(GreenOf(src), GreenOf(dst)),
                 mix(BlueOf(src), BlueOf(dst)), outA);
}

void TBitmap32::DrawOver(int x, int y, const TBitmap32& src) {
  // A negative position skips the source pixels that fall outside: with x = -3, sx starts at 3 and
  // d[3] is this picture's column 0.
  const int sx0 = std::max(0, -x), sy0 = std::max(0, -y);
  const int sx1 = std::min(src.Width(), width_ - x), sy1 = std::min(src.Height(), height_ - y);
  for (int sy = sy0; sy < sy1; ++sy) {
    const TColor32* s = src.ScanLine(sy);
    TColor32* d = ScanLine(sy + y) + x;
    for (int sx = sx0; sx < sx1; ++sx) d[sx] = BlendOver(s[sx], d[sx]);
  }
}

void TBitmap32::CopyFrom(int x, int y, const TBitmap32& src) {
  const int sx0 = std::max(0, -x), sy0 = std::max(0, -y);
  const int sx1 = std::min(src.Width(), width_ - x), sy1 = std::min(src.Height(), height_ - y);
  // A source wholly to the left or right gives sx0 >= sx1, which std::copy could not take as a
  // range. The loop in DrawOver simply does not run in that case.
  if (sx0 >= sx1) return;
  for (int sy = sy0; sy < sy1; ++sy) {
    std::copy(src.ScanLine(sy) + sx0, src.ScanLine(sy) + sx1, ScanLine(sy + y) + x + sx0);
  }
}

}  // namespace sw
