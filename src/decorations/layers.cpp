/*
 * Keeps an ordered list of owned layers and paints them over a base picture on the CPU.
 * PaintLayers copies the base into the target, then hands the layers one by one to DrawLayer, so
 * list order is stacking order. DrawLayer clips to the target, then takes a direct path for layers
 * at whole-pixel positions and their own size, or samples by nearest neighbour.
 */
#include "decorations/layers.h"

#include <algorithm>
#include <cmath>

namespace sw {

void TLayerCollection::Clear() {
  // The layers are destroyed before the listeners run, so a listener may drop its pointers but not
  // read through them.
  layers_.clear();
  for (const auto& listener : clearListeners_) listener();
}

// The front is the end of the list, painted last: A, B, C becomes B, C, A. The layer object itself
// stays put, so plain pointers to it remain valid.
void TLayerCollection::BringToFront(const TBitmapLayer* layer) {
  const int index = IndexOf(layer);
  if (index < 0) return;
  auto owned = std::move(layers_[static_cast<std::size_t>(index)]);
  layers_.erase(layers_.begin() + index);
  layers_.push_back(std::move(owned));
}

int TLayerCollection::IndexOf(const TBitmapLayer* layer) const {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].get() == layer) return static_cast<int>(i);
  }
  return -1;
}

void TLayerCollection::AddClearListener(std::function<void()> listener) {
  clearListeners_.push_back(std::move(listener));
}

void DrawLayer(const TBitmapLayer& layer, TBitmap32& target) {
  const TBitmap32& bmp = layer.Bitmap;
  const TFloatRect& r = layer.Location;
  const float w = r.Right - r.Left, h = r.Bottom - r.Top;
  if (!layer.Visible || bmp.Empty() || w <= 0 || h <= 0) return;
  // A pixel belongs to the layer when its centre lies in [Left, Right). With an edge at 2.5, pixel
  // 2 goes to the layer starting there and not to the one ending there, so adjoining layers
  // neither overlap nor leave a gap.
  const int x0 = std::max(0, static_cast<int>(std::ceil(r.Left - 0.5f)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(r.Top - 0.5f)));
  const int x1 = std::min(target.Width(), static_cast<int>(std::ceil(r.Right - 0.5f)));
  const int y1 = std::min(target.Height(), static_cast<int>(std::ceil(r.Bottom - 0.5f)));
  if (x0 >= x1 || y0 >= y1) return;
  const bool unscaled = w == static_cast<float>(bmp.Width()) && h == static_cast<float>(bmp.Height());
  if (unscaled && r.Left == std::floor(r.Left) && r.Top == std::floor(r.Top)) {
    // Layers at the picture's own size, mostly transparent (frame, text): the transparent and
    // the opaque pixels need no blending.
    const int dx = static_cast<int>(r.Left), dy = static_cast<int>(r.Top);
    for (int y = y0; y < y1; ++y) {
      const TColor32* src = bmp.ScanLine(y - dy) - dx;
      TColor32* dst = target.ScanLine(y);
      for (int x = x0; x < x1; ++x) {
        const TColor32 s = src[x];
        if (s < 0x01000000u) continue;
        dst[x] = s >= 0xFF000000u ? s : BlendOver(s, dst[x]);
      }
    }
    return;
  }
  // Nearest neighbour: each target pixel centre maps back into the layer bitmap.
  std::vector<int> columns(static_cast<std::size_t>(x1 - x0));
  // The column mapping is the same for every row, so it is worked out once. A 4-wide bitmap
  // stretched over 8 pixels from 0 gives target 5 the source column 5.5 * 4 / 8 = 2.75, so 2.
  for (int x = x0; x < x1; ++x) {
    const int sx = unscaled ? x - static_cast<int>(r.Left)
                            : static_cast<int>((x + 0.5f - r.Left) * bmp.Width() / w);
    columns[static_cast<std::size_t>(x - x0)] = std::clamp(sx, 0, bmp.Width() - 1);
  }
  for (int y = y0; y < y1; ++y) {
    const int sy = unscaled ? y - static_cast<int>(r.Top)
                            : static_cast<int>((y + 0.5f - r.Top) * bmp.Height() / h);
    const TColor32* src = bmp.ScanLine(std::clamp(sy, 0, bmp.Height() - 1));
    TColor32* dst = target.ScanLine(y);
    for (int x = x0; x < x1; ++x) {
      dst[x] = BlendOver(src[columns[static_cast<std::size_t>(x - x0)]], dst[x]);
    }
  }
}

void PaintLayers(const TBitmap32& base, const TLayerCollection& layers, TBitmap32& target) {
  target = base;
  for (int i = 0; i < layers.Count(); ++i) DrawLayer(*layers.Items(i), target);
}

}  // namespace sw
