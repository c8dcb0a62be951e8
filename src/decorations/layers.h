#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw {

// A rectangle in picture coordinates.
struct TFloatRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A picture that lies over the view's base picture, stretched into its location rectangle
// (nearest neighbour) and blended with the "over" rule.
class TBitmapLayer {
 public:
  virtual ~TBitmapLayer() = default;

  TBitmap32 Bitmap;
  TFloatRect Location{0, 0, 128, 128};
  bool Visible = true;
};

// The view's layers, bottom first. The list owns its layers; windows that draw layers keep
// plain pointers and forget them when the list tells them it was cleared.
class TLayerCollection {
 public:
  template <class Layer>
  Layer* Add() {
    auto layer = std::make_unique<Layer>();
    Layer* raw = layer.get();
    layers_.push_back(std::move(layer));
    return raw;
  }
  void Clear();
  void BringToFront(const TBitmapLayer* layer);
  int Count() const { return static_cast<int>(layers_.size()); }
  TBitmapLayer* Items(int index) const { return layers_[static_cast<std::size_t>(index)].get(); }
  int IndexOf(const TBitmapLayer* layer) const;

  // Called after every Clear, so that holders of layer pointers drop them.
  void AddClearListener(std::function<void()> listener);

 private:
  std::vector<std::unique_ptr<TBitmapLayer>> layers_;
  std::vector<std::function<void()>> clearListeners_;
};

// Paints base and every visible layer, in order, into target at scale 1; target gets base's
// size. Layers are stretched into their locations and blended with the "over" rule.
void PaintLayers(const TBitmap32& base, const TLayerCollection& layers, TBitmap32& target);

// Blends one layer over target at scale 1 (clipped to target).
void DrawLayer(const TBitmapLayer& layer, TBitmap32& target);

}  // namespace sw
