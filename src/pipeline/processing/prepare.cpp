/*
 * Plans a canvas from sizes alone, then builds it from the pixels: flatten onto white, resample
 * into the planned place, sharpen. Flattening has to come first, because the resampler filters all
 * four channels alike and would spread colours hidden under alpha 0 into visible neighbours. The
 * frame is not drawn here; the plan only leaves its margins.
 */
#include "pipeline/processing/prepare.h"

#include <exception>
#include <utility>

#include "pipeline/processing/fit_size.h"
#include "pipeline/processing/resample.h"
#include "pipeline/processing/sharpen.h"

namespace sw {

TCanvasPlan PlanCanvas(const TBitmap32& source, const PrepareOptions& options,
                       const FrameSizer& sizer) {
  return PlanCanvas(source.Width(), source.Height(), options, sizer);
}

TCanvasPlan PlanCanvas(int w, int h, const PrepareOptions& options, const FrameSizer& sizer) {
  const bool resizeOn = options.ResizeOn();
  const bool frameOutside = options.frame && !options.frameInside;
  TCanvasPlan plan{w, h, {0, 0, w, h}};
  if (!resizeOn && !frameOutside) return plan;

  // The box: the requested size, or the source with room for the frame around it.
  int boxWidth = options.width, boxHeight = options.height;
  TFrameSizes frame;
  if (!resizeOn) {
    frame = sizer(w, h);
    boxWidth = w + frame.Left + frame.Right;
    boxHeight = h + frame.Top + frame.Bottom;
  }
  int pw = boxWidth, ph = boxHeight;
  if (resizeOn) {
    const auto fitted = FitSize(w, h, boxWidth, boxHeight);
    pw = fitted.width;
    ph = fitted.height;
  }
  // Without a resize this already holds the final canvas size, frame included; only the picture's
  // rectangle is replaced below.
  plan = {pw, ph, {0, 0, pw, ph}};
  if (resizeOn && options.frame) {
    // The frame widths follow the new size; the sizer only looks at the picture's size.
    frame = sizer(pw, ph);
  }
  if (!frameOutside) return plan;

  // The picture is fitted a second time, into what the frame leaves. A 4000 x 3000 source in a
  // 1000 x 1000 box first becomes 1000 x 750; with bands of 50 the room is 900 x 900, the picture
  // 900 x 675 and the canvas 1000 x 775.
  if (resizeOn) {
    const int roomWidth = options.width - frame.Left - frame.Right;
    const int roomHeight = options.height - frame.Top - frame.Bottom;
    // One side without room is not enough to give up: a box side of 0 makes its room negative, and
    // FitSize then goes by the other side.
    if (roomWidth <= 0 && roomHeight <= 0) return {};  // no room left for the picture
    const auto inner = FitSize(pw, ph, roomWidth, roomHeight);
    plan.picture = {frame.Left, frame.Top, inner.width, inner.height};
    plan.width = frame.Left + inner.width + frame.Right;
    plan.height = frame.Top + inner.height + frame.Bottom;
  } else {
    plan.picture = {frame.Left, frame.Top, w, h};
  }
  if (plan.picture.width <= 0 || plan.picture.height <= 0 || plan.width <= 0 ||
      plan.height <= 0) {
    return {};
  }
  return plan;
}

void FlattenOnto(TBitmap32& picture, TColor32 background) {
  const TColor32 opaque = background | 0xFF000000u;
  TColor32* p = picture.Bits();
  const std::size_t count =
      picture.Empty() ? 0 : static_cast<std::size_t>(picture.Width()) * picture.Height();
  for (std::size_t i = 0; i < count; ++i) {
    if (AlphaOf(p[i]) != 255) p[i] = BlendOver(p[i], opaque);
  }
}

// ANDs all pixels together, so an alpha bit survives only if every pixel has it: a single alpha of
// 254 turns the result's 0xFF into 0xFE. An empty picture keeps the start value and counts as
// opaque.
bool HasTransparency(const TBitmap32& picture) {
  const TColor32* p = picture.Bits();
  const std::size_t count =
      picture.Empty() ? 0 : static_cast<std::size_t>(picture.Width()) * picture.Height();
  TColor32 all = 0xFF000000u;
  // Without an early exit per pixel the loop vectorises; opaque pictures are the rule.
  for (std::size_t i = 0; i < count; ++i) all &= p[i];
  return (all >> 24) != 0xFF;
}

TBitmap32 PrepareCanvas(const TBitmap32& source, const PrepareOptions& options,
                        const FrameSizer& sizer) {
  if (source.Empty()) return {};
  return PrepareCanvas(source, PlanCanvas(source, options, sizer), options.sharpen);
}

namespace {

// Canvas and picture must both match the source: an outside frame without a resize keeps the
// picture's size but enlarges the canvas.
bool PlacedAsItIs(const TBitmap32& source, const TCanvasPlan& plan) {
  return plan.width == source.Width() && plan.height == source.Height() &&
         plan.picture.width == source.Width() && plan.picture.height == source.Height();
}

// The opaque source in its planned place.
TBitmap32 Place(const TBitmap32& source, const TCanvasPlan& plan) {
  TBitmap32 canvas;
  if (PlacedAsItIs(source, plan)) {
    canvas = source;
  } else if (plan.width > 0 && plan.height > 0) {
    // A failed allocation or resampling ends as an empty canvas instead of reaching the caller.
    try {
      canvas.SetSize(plan.width, plan.height);
      const TPlacement& p = plan.picture;
      ResampleLanczos(source, canvas, p.x, p.y, p.width, p.height);
    } catch (const std::exception&) {
      canvas.SetSize(0, 0);  // encoding then reports that there is no image to save
    }
  }
  return canvas;
}

void SharpenCanvas(TBitmap32& canvas, int sharpen) {
  if (sharpen > 0 && !canvas.Empty()) {
    // Sharpening in place works because Sharpen blurs a copy and reads each byte before
    // overwriting it. Position 150 gives an amount of 1.5.
    Sharpen(canvas, canvas, static_cast<float>(sharpen / 100.0));
  }
}

}  // namespace

TBitmap32 PrepareCanvas(const TBitmap32& opaqueOrNot, const TCanvasPlan& plan, int sharpen) {
  TBitmap32 canvas;
  if (opaqueOrNot.Empty()) return canvas;
  TBitmap32 flattened;
  if (HasTransparency(opaqueOrNot)) {
    flattened = opaqueOrNot;
    FlattenOnto(flattened, Color32(255, 255, 255));
  }
  // An empty flattened means the source was opaque, so it is used directly and no copy was made.
  canvas = Place(flattened.Empty() ? opaqueOrNot : flattened, plan);
  SharpenCanvas(canvas, sharpen);
  return canvas;
}

TBitmap32 PrepareCanvas(TBitmap32&& source, const TCanvasPlan& plan, int sharpen) {
  TBitmap32 owned = std::move(source);
  source = TBitmap32();  // a moved-from picture keeps its sides
  if (owned.Empty()) return {};
  if (HasTransparency(owned)) FlattenOnto(owned, Color32(255, 255, 255));
  TBitmap32 canvas = PlacedAsItIs(owned, plan) ? std::move(owned) : Place(owned, plan);
  // Releases the source's pixels before sharpening, which can hold two more pictures of the
  // canvas's size at once.
  owned = TBitmap32();
  SharpenCanvas(canvas, sharpen);
  return canvas;
}

}  // namespace sw
