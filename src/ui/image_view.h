#pragma once

#include <QAbstractScrollArea>
#include <QImage>

#include "decorations/layers.h"
#include "pipeline/bitmap32.h"

namespace sw {

// Wraps a picture's pixels as a QImage without copying; valid while the picture is unchanged.
QImage AsQImage(const TBitmap32& picture);

// The scrollable, zoomable preview: a base picture with a list of layers blended over it.
class TImgView32 : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TImgView32(QWidget* parent = nullptr);

  TBitmap32& Bitmap() { return bitmap_; }
  const TBitmap32& Bitmap() const { return bitmap_; }
  TLayerCollection& Layers() { return layers_; }

  double Scale() const { return scale_; }
  void SetScale(double scale);

  // Call after changing the picture or a layer: recomposes and repaints.
  void Changed();

  // Base picture and layers painted into one picture of the base's size at scale 1.
  void PaintTo(TBitmap32& target) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UpdateScrollBars();
  QRect PictureRect() const;

  TBitmap32 bitmap_;
  TLayerCollection layers_;
  TBitmap32 composed_;
  double scale_ = 1.0;
};

}  // namespace sw
