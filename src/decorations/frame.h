#pragma once

#include "decorations/layers.h"
#include "pipeline/bitmap32.h"
#include "pipeline/processing/prepare.h"

namespace sw {

// How the frame widths are given: whole pixels, or a percentage of the picture's longer side.
// None keeps the widths of the previous computation.
enum class TFrameUnit { None, Pixel, Percent };

// The frame as the frame options window describes it; defaults are those of a new window.
struct FrameOptions {
  bool inside = true;  // the frame covers the picture's edge instead of surrounding it
  bool blur = false;   // a blurred copy of the picture under the big frame (inside only)
  int blurRadius = 3;  // 0 to 10
  bool bigFrame = true;
  int bigAlpha = 200;  // 0 to 255, replaces the alpha of bigColor
  TColor32 bigColor = 0xFF000000;
  bool smallFrame = true;
  int smallAlpha = 255;
  TColor32 smallColor = 0xFFFFFFFF;
  TFrameUnit unit = TFrameUnit::Percent;
  // Field values, in pixels or in percent of the longer side.
  double bigLeft = 3, bigTop = 3, bigRight = 3, bigBottom = 3;
  double smallLeft = 0.3, smallTop = 0.3, smallRight = 0.3, smallBottom = 0.3;
  double smallDistance = 2;
};

// The frame widths for one picture: band widths of the big frame, line widths of the small
// frame, and how far the small frame's outer edge lies outside the picture area.
struct FrameSizes {
  TFrameSizes big;
  TFrameSizes small;
  int distance = 0;

  bool operator==(const FrameSizes& o) const {
    return big.Left == o.big.Left && big.Top == o.big.Top && big.Right == o.big.Right &&
           big.Bottom == o.big.Bottom && small.Left == o.small.Left && small.Top == o.small.Top &&
           small.Right == o.small.Right && small.Bottom == o.small.Bottom && distance == o.distance;
  }
};

// One percent value as pixels of a picture whose longer side is longest: trunc(v x M / 100)
// in extended precision, so that 0.3 % of 1000 gives 2 (0.3 as a double lies below 0.3).
int PercentToPixels(double value, int longest);

// The widths for a picture of width x height. Pixel values are truncated toward zero; in
// percent a small-frame side or the distance that comes out 0 for a value above 0 becomes 1.
// With unit None the previous widths are returned unchanged.
FrameSizes ComputeFrameSizes(const FrameOptions& options, int width, int height,
                             const FrameSizes& previous = {});

// Draws the two frame pictures for a picture: background gets the blurred band (only with
// inside and blur), frame the big bands and the small lines. Both get the picture's size and
// start fully transparent; every fill replaces pixels without blending, clipped to the picture.
void DrawFrameBitmaps(const TBitmap32& picture, const FrameOptions& options,
                      const FrameSizes& sizes, TBitmap32& background, TBitmap32& frame);

// The frame's two layers in a view's layer list; plain pointers, owned by the list.
struct TFrameLayers {
  TBitmapLayer* background = nullptr;
  TBitmapLayer* frame = nullptr;
};

// Creates missing layers above all others (background first, so it lies below the frame),
// places both over the picture and draws them. Returns the sizes computed from the picture.
FrameSizes DrawFrameLayers(const TBitmap32& picture, TLayerCollection& layers,
                           const FrameOptions& options, TFrameLayers& held,
                           const FrameSizes& previous = {});

}  // namespace sw
