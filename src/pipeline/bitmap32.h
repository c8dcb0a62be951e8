#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sw {

// 0xAARRGGBB; in memory the bytes are B, G, R, A. Not premultiplied.
using TColor32 = std::uint32_t;

constexpr std::uint8_t AlphaOf(TColor32 c) {
  return static_cast<std::uint8_t>(c >> 24);
}
constexpr std::uint8_t RedOf(TColor32 c) {
  return static_cast<std::uint8_t>(c >> 16);
}
constexpr std::uint8_t GreenOf(TColor32 c) {
  return static_cast<std::uint8_t>(c >> 8);
}
constexpr std::uint8_t BlueOf(TColor32 c) {
  return static_cast<std::uint8_t>(c);
}
constexpr TColor32 Color32(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return (TColor32{a} << 24) | (TColor32{r} << 16) | (TColor32{g} << 8) | TColor32{b};
}

// Largest picture we agree to hold: both sides and the pixel count are capped so that
// a hostile header cannot make us allocate more than a few gigabytes.
constexpr int kMaxPictureSide = 30000;
constexpr std::int64_t kMaxPicturePixels = 400'000'000;

// True when width x height may be allocated (both > 0 and within the caps).
bool PictureSizeAllowed(std::int64_t width, std::int64_t height);

// Why a picture of width x height is refused: "" when PictureSizeAllowed, else "picture size
// W x H is not supported", followed for a picture beyond the caps by the cap it breaks:
// " (the limit is 30000 pixels a side)", " (900.0 megapixels; the limit is 400 megapixels)",
// or both caps when it breaks both. Every refusal of a size says it this way.
std::string PictureSizeProblem(std::int64_t width, std::int64_t height);

// Whether picture buffers of several megabytes ask the kernel for huge pages (2 MB instead of
// 4 KB pages where the system hands them out on request only): a decoded photo is written
// once from end to end, and faulting it in 4 KB at a time costs more than decoding into it.
// Off until the program's start turns it on (with its heap tuning); buffers allocated
// afterwards follow it.
void SetHugePagesForLargePictures(bool on);

// Asks for huge pages for the 2 MB-aligned part of [p, p + bytes) when that is on and the
// buffer is large; a hint only, nothing happens when the system refuses.
void AdviseHugePages(void* p, std::size_t bytes);

// Leaves new elements uninitialised, so that a picture about to be overwritten entirely is not
// cleared first (for a 24-megapixel photo that pass costs as much as a tenth of its decoding).
template <class T>
struct TDefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };
  TDefaultInitAllocator() = default;
  template <class U>
  TDefaultInitAllocator(const TDefaultInitAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    T* p = std::allocator<T>::allocate(n);
    AdviseHugePages(p, n * sizeof(T));
    return p;
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A picture in memory: width, height and top-down rows of 32-bit pixels.
class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int width, int height, TColor32 fill = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

  // Resizes; every pixel becomes 0 (alpha 0, black). 0 x 0 empties the picture.
  // Throws sw::Error for negative sizes or sizes above the caps.
  void SetSize(int width, int height);
  // As SetSize, but the pixels are left unspecified: for callers that write every pixel.
  void SetSizeForOverwrite(int width, int height);
  void Clear(TColor32 fill = 0);

  TColor32* Bits() { return pixels_.data(); }
  const TColor32* Bits() const { return pixels_.data(); }
  TColor32* ScanLine(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const TColor32* ScanLine(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  TColor32& Pixel(int x, int y) { return ScanLine(y)[x]; }
  TColor32 Pixel(int x, int y) const { return ScanLine(y)[x]; }

  // Turns clockwise by 90, 180 or 270 degrees.
  void Rotate90();
  void Rotate180();
  void Rotate270();
  // Mirrors left to right, and top to bottom.
  void Mirror();
  void Flip();

  // Writes color into the rectangle [x1, x2) x [y1, y2) without blending; clipped.
  void FillRectS(int x1, int y1, int x2, int y2, TColor32 color);

  // Draws src with its top-left corner at (x, y) using the "over" rule; clipped.
  void DrawOver(int x, int y, const TBitmap32& src);

  // Copies src into this picture at (x, y), replacing the pixels there; clipped.
  void CopyFrom(int x, int y, const TBitmap32& src);

  bool operator==(const TBitmap32&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  using TPixels = std::vector<TColor32, TDefaultInitAllocator<TColor32>>;
  void Allocate(int width, int height);

  TPixels pixels_;
};

// Turns a picture stored with a TIFF/EXIF Orientation value (1 to 8) the way viewers show it:
// 2 mirrored, 3 turned by 180 degrees, 4 flipped, 5 transposed, 6 turned clockwise,
// 7 transversed, 8 turned counter-clockwise. Other values leave it as it is.
void ApplyOrientation(TBitmap32& picture, int orientation);

// One pixel of "over": src drawn over dst, both not premultiplied.
TColor32 BlendOver(TColor32 src, TColor32 dst);

}  // namespace sw
