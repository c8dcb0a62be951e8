#pragma once

#include <functional>

#include "pipeline/bitmap32.h"

namespace sw {

// Widths of the big frame's four bands, in pixels.
struct TFrameSizes {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Gives the frame widths for a picture of that size.
using FrameSizer = std::function<TFrameSizes(int width, int height)>;

// What the main window hands over for the preparation of one picture.
struct PrepareOptions {
  bool resize = false;  // "Resize" with the box below
  int width = 0;
  int height = 0;
  bool frame = false;        // "Draw Frame"
  bool frameInside = false;  // the frame covers the picture's edge instead of surrounding it
  int sharpen = 0;           // slider position 0..300; the amount is position / 100
  // The box is meant whatever its size (the command line's --fit); otherwise a box whose sides
  // are both 4 or less counts as none, as the window's fields have always read it.
  bool exactBox = false;

  // The resize applies only when checked and the box counts.
  bool ResizeOn() const {
    return resize && (exactBox ? width > 0 && height > 0 : width > 4 || height > 4);
  }
};

// Where the picture lies in the canvas.
struct TPlacement {
  int x = 0, y = 0, width = 0, height = 0;
};

// The canvas size and the picture's place in it for a source of sourceWidth x sourceHeight.
// sizer is asked for the frame widths (only when the frame is on or needs room); an empty
// canvas (0 x 0) results when an outside frame leaves no room for the picture.
struct TCanvasPlan {
  int width = 0, height = 0;
  TPlacement picture;
};
TCanvasPlan PlanCanvas(int sourceWidth, int sourceHeight, const PrepareOptions& options,
                       const FrameSizer& sizer);
TCanvasPlan PlanCanvas(const TBitmap32& source, const PrepareOptions& options,
                       const FrameSizer& sizer);

// Builds the canvas: the source laid over white where it is transparent (a JPEG holds no
// alpha, and colours under alpha 0 were never meant to be seen), resampled (Lanczos, radius 3)
// into its place, the margin left at zero for the frame, then sharpened. The frame and text
// layers drawn on the canvas afterwards keep their own transparency. An empty source gives
// an empty canvas.
// The picture over an opaque background: every pixel comes out opaque.
void FlattenOnto(TBitmap32& picture, TColor32 background);

// True when some pixel is not fully opaque.
bool HasTransparency(const TBitmap32& picture);

TBitmap32 PrepareCanvas(const TBitmap32& source, const PrepareOptions& options,
                        const FrameSizer& sizer);
// As above with a plan made before: the source may be smaller than the size the plan was made
// for (shrunk on load) and is resampled into the planned place all the same.
TBitmap32 PrepareCanvas(const TBitmap32& source, const TCanvasPlan& plan, int sharpen);
// The same, taking the source: it is flattened where it lies, becomes the canvas itself when
// the plan places it at its own size, and is freed once resampled, so that no second picture
// of the source's size exists.
TBitmap32 PrepareCanvas(TBitmap32&& source, const TCanvasPlan& plan, int sharpen);

}  // namespace sw
