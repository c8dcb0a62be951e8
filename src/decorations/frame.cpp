/*
 * Turns frame options into pixel widths, then paints them into two picture-sized bitmaps that lie
 * over the picture as layers. DrawFrameLayers runs the whole path: it computes the sizes, creates
 * layers that do not exist yet, draws into their bitmaps and places them. The picture itself is
 * only read. The returned sizes are meant to come back as previous on the next call, since unit
 * None has no other source of widths.
 */
#include "decorations/frame.h"

#include <algorithm>
#include <cmath>

#include "decorations/gaussian_blur.h"

namespace sw {
namespace {

// Widths beyond a picture side cannot show, and negative ones (a hand-edited settings file)
// would turn the frame's room inside out; both are held to what a picture can have.
int ClampWidth(long double pixels) {
  if (!(pixels > 0)) return 0;  // also NaN
  // Comparing before the cast matters: converting a floating value too large for int is undefined.
  return pixels >= kMaxPictureSide ? kMaxPictureSide : static_cast<int>(pixels);
}

int PixelValue(double value) {
  return ClampWidth(std::trunc(static_cast<long double>(value)));
}

// A small-frame side or distance that a positive value asks for is at least one pixel.
int AtLeastOne(double value, int longest) {
  // 0.05 % of 1000 is 0.5, cut to 0 and raised to 1. Zero and negative values stay 0, so a line
  // can still be switched off.
  const int pixels = PercentToPixels(value, longest);
  return pixels == 0 && value > 0 ? 1 : pixels;
}

TColor32 WithAlpha(TColor32 color, int alpha) {
  // The alpha is widened to TColor32 before the shift, so values from 128 up do not run into an
  // int's sign bit. Alpha 200 on 0xFF000000 gives 0xC8000000.
  return (color & 0x00FFFFFFu) | (TColor32(std::clamp(alpha, 0, 255)) << 24);
}

void PlaceOver(TBitmapLayer& layer, int width, int height) {
  layer.Location = {0, 0, static_cast<float>(width), static_cast<float>(height)};
  layer.Visible = true;
}

}  // namespace

// The result depends on long double being wider than double: in plain double, 0.3 * 1000 rounds up
// to 300 and would give 3 pixels, not 2.
int PercentToPixels(double value, int longest) {
  // Product and quotient in 80-bit precision, truncated without rounding first.
  const long double pixels = static_cast<long double>(value) * longest / 100.0L;
  return ClampWidth(std::trunc(pixels));
}

FrameSizes ComputeFrameSizes(const FrameOptions& o, int width, int height,
                             const FrameSizes& previous) {
  FrameSizes s = previous;
  if (o.unit == TFrameUnit::Pixel) {
    s.big = {PixelValue(o.bigLeft), PixelValue(o.bigTop), PixelValue(o.bigRight),
             PixelValue(o.bigBottom)};
    s.small = {PixelValue(o.smallLeft), PixelValue(o.smallTop), PixelValue(o.smallRight),
               PixelValue(o.smallBottom)};
    s.distance = PixelValue(o.smallDistance);
  } else if (o.unit == TFrameUnit::Percent) {
    // All four sides use the longer side, so equal percentages give equal widths on any picture
    // shape. The default options on 1000 x 800 give bands of 30, lines of 2 and a distance of 20.
    const int m = std::max(width, height);
    s.big = {PercentToPixels(o.bigLeft, m), PercentToPixels(o.bigTop, m),
             PercentToPixels(o.bigRight, m), PercentToPixels(o.bigBottom, m)};
    s.small = {AtLeastOne(o.smallLeft, m), AtLeastOne(o.smallTop, m), AtLeastOne(o.smallRight, m),
               AtLeastOne(o.smallBottom, m)};
    s.distance = AtLeastOne(o.smallDistance, m);
  }
  return s;
}

void DrawFrameBitmaps(const TBitmap32& picture, const FrameOptions& o, const FrameSizes& s,
                      TBitmap32& background, TBitmap32& frame) {
  const int w = picture.Width(), h = picture.Height();
  const int l = s.big.Left, t = s.big.Top, r = s.big.Right, b = s.big.Bottom;
  background.SetSize(w, h);
  frame.SetSize(w, h);

  if (o.inside && o.blur) {
    background = picture;
    // GaussianBlur throws outside 0 to 255, so the clamp keeps an odd stored radius from stopping
    // the drawing.
    GaussianBlur(background, std::clamp(o.blurRadius, 0, 255));
    // Only the band under the big frame keeps the blurred picture.
    background.FillRectS(l, t, w - r, h - b, 0);
  }
  if (o.bigFrame) {
    const TColor32 c = WithAlpha(o.bigColor, o.bigAlpha);
    // The four bands overlap at the corners. Because fills replace pixels, a translucent colour
    // does not build up there; blending fills would show darker corners.
    frame.FillRectS(0, 0, w, t, c);
    frame.FillRectS(0, 0, l, h, c);
    frame.FillRectS(w - r, 0, w, h, c);
    frame.FillRectS(0, h - b, w, h, c);
  }
  if (o.smallFrame) {
    const TColor32 c = WithAlpha(o.smallColor, o.smallAlpha);
    const int d = s.distance;
    // A positive distance moves the lines outward into the big bands. With left band 30 and
    // distance 20 on a width of 1000, they span x 10 to 990. Drawn after the bands, they replace
    // the band colour instead of mixing with it.
    const int x0 = l - d, y0 = t - d, x1 = w - r + d, y1 = h - b + d;
    frame.FillRectS(x0, y0, x1, y0 + s.small.Top, c);
    frame.FillRectS(x0, y0, x0 + s.small.Left, y1, c);
    frame.FillRectS(x1 - s.small.Right, y0, x1, y1, c);
    frame.FillRectS(x0, y1 - s.small.Bottom, x1, y1, c);
  }
}

FrameSizes DrawFrameLayers(const TBitmap32& picture, TLayerCollection& layers,
                           const FrameOptions& options, TFrameLayers& held,
                           const FrameSizes& previous) {
  const FrameSizes sizes = ComputeFrameSizes(options, picture.Width(), picture.Height(), previous);
  // Layers already held are reused and redrawn. The list owns them, so whoever removes them from
  // it must also null the pointers in held.
  if (held.background == nullptr) held.background = layers.Add<TBitmapLayer>();
  if (held.frame == nullptr) held.frame = layers.Add<TBitmapLayer>();
  DrawFrameBitmaps(picture, options, sizes, held.background->Bitmap, held.frame->Bitmap);
  PlaceOver(*held.background, picture.Width(), picture.Height());
  PlaceOver(*held.frame, picture.Width(), picture.Height());
  return sizes;
}

}  // namespace sw
