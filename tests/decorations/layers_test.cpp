/*
 * Checks how bitmap layers end up on a picture: PaintLayers starts from the base and draws the
 * collection from first to last, while DrawLayer blends one layer into an existing target.
 * Location gives left, top, right and bottom, and a bitmap of another size is stretched to fill
 * it.
 */
#include "decorations/layers.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(Layers, PaintBlendsInOrderAndStretches) {
  const TBitmap32 base(4, 4, 0xFF000000);
  TLayerCollection layers;
  auto* below = layers.Add<TBitmapLayer>();
  below->Bitmap = TBitmap32(4, 4, 0xFFFF0000);
  below->Location = {0, 0, 4, 4};
  auto* above = layers.Add<TBitmapLayer>();
  above->Bitmap = TBitmap32(1, 1, 0x800000FF);  // one pixel stretched over the left half
  above->Location = {0, 0, 2, 4};
  TBitmap32 flat;
  PaintLayers(base, layers, flat);
  EXPECT_EQ(flat.Pixel(3, 3), 0xFFFF0000u);
  EXPECT_EQ(flat.Pixel(0, 0), BlendOver(0x800000FF, 0xFFFF0000));
  EXPECT_EQ(flat.Pixel(1, 3), flat.Pixel(0, 0));
  EXPECT_EQ(flat.Pixel(2, 0), 0xFFFF0000u);

  // Moves the layer to the end of the paint order, which makes it the last one blended.
  layers.BringToFront(below);
  PaintLayers(base, layers, flat);
  EXPECT_EQ(flat.Pixel(0, 0), 0xFFFF0000u);  // the opaque layer now covers the other
}

TEST(Layers, LayerOutsideOrHiddenDrawsNothing) {
  TBitmap32 target(3, 3, 0xFF123456);
  TBitmapLayer layer;
  layer.Bitmap = TBitmap32(2, 2, 0xFFFFFFFF);
  // First a visible layer wholly outside the 3 x 3 target, then one inside it but hidden.
  layer.Location = {5, 5, 7, 7};
  DrawLayer(layer, target);
  layer.Location = {0, 0, 2, 2};
  layer.Visible = false;
  DrawLayer(layer, target);
  EXPECT_EQ(target, TBitmap32(3, 3, 0xFF123456));
}

TEST(Layers, ClearTellsListeners) {
  TLayerCollection layers;
  TBitmapLayer* held = layers.Add<TBitmapLayer>();
  // The listener lets holders of raw layer pointers drop them when the collection is emptied.
  layers.AddClearListener([&] { held = nullptr; });
  layers.Clear();
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(layers.Count(), 0);
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

TEST(Layers, UnscaledLayerAtAnOffsetBlendsEachPixel) {
  const TColor32 below = 0xFF204060;
  TBitmap32 target(6, 5, below);
  TBitmapLayer layer;
  layer.Bitmap = TBitmap32(3, 3);
  const TColor32 colours[] = {0x00FFFFFF, 0xFFFF0000, 0x8000FF00};
  // One colour per column: clear, opaque and half transparent, so a shift by one column shows.
  for (int i = 0; i < 9; ++i) layer.Bitmap.Pixel(i % 3, i / 3) = colours[i % 3];
  layer.Location = {-1, 3, 2, 6};  // one column left of the target, one row below it
  DrawLayer(layer, target);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(::testing::Message() << x << ", " << y);
      const bool covered = x < 2 && y >= 3;
      // The layer starts at column -1, so target column x shows layer column x + 1: opaque red at
      // 0, half transparent green at 1.
      const TColor32 expected = covered ? BlendOver(colours[(x + 1) % 3], below) : below;
      EXPECT_EQ(target.Pixel(x, y), expected);
    }
  }
}

}  // namespace
}  // namespace sw
