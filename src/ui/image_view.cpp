/*
 * Shows a picture with its layers, zoomed and scrolled. Changed() blends picture and layers into
 * composed_ at scale 1, and painting draws only that copy, so an edit to the picture or a layer
 * stays unseen until Changed() runs. Zooming, scrolling and resizing reuse the copy. PictureRect()
 * and UpdateScrollBars() must round the scaled size alike, or the scroll range would not match the
 * drawn picture.
 */
#include "ui/image_view.h"

#include <QPainter>

#include <QScrollBar>
#include <cmath>
#include "ui/accessibility.h"

namespace sw {

QImage AsQImage(const TBitmap32& picture) {
  if (picture.Empty()) return {};
  return QImage(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(), picture.Height(),
                picture.Width() * 4, QImage::Format_ARGB32);
}

TImgView32::TImgView32(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallPressableAccessibility();  // seen as a picture, not as an area
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
}

void TImgView32::SetScale(double scale) {
  // Written as a negation so that NaN is refused along with zero and negative scales.
  if (!(scale > 0) || scale == scale_) return;
  scale_ = scale;
  UpdateScrollBars();
  viewport()->update();
}

void TImgView32::Changed() {
  PaintTo(composed_);
  UpdateScrollBars();
  viewport()->update();
}

void TImgView32::PaintTo(TBitmap32& target) const { PaintLayers(bitmap_, layers_, target); }

QRect TImgView32::PictureRect() const {
  const int w = static_cast<int>(std::lround(composed_.Width() * scale_));
  const int h = static_cast<int>(std::lround(composed_.Height() * scale_));
  const QSize area = viewport()->size();
  // Centre a picture smaller than the view; otherwise follow the scroll bars.
  const int x = w < area.width() ? (area.width() - w) / 2 : -horizontalScrollBar()->value();
  const int y = h < area.height() ? (area.height() - h) / 2 : -verticalScrollBar()->value();
  return {x, y, w, h};
}

void TImgView32::UpdateScrollBars() {
  const QSize area = viewport()->size();
  const int w = static_cast<int>(std::lround(composed_.Width() * scale_));
  const int h = static_cast<int>(std::lround(composed_.Height() * scale_));
  // A picture 1000 wide at scale 0.5 in a viewport 300 wide gives 0 to 200; at 200 the right edges
  // meet. setRange also pulls an old position back into the new range.
  horizontalScrollBar()->setRange(0, std::max(0, w - area.width()));
  horizontalScrollBar()->setPageStep(area.width());
  verticalScrollBar()->setRange(0, std::max(0, h - area.height()));
  verticalScrollBar()->setPageStep(area.height());
}

void TImgView32::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (!composed_.Empty()) {
    // Smooths only when shrinking; enlarged pixels keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale_ < 1.0);
    const QRect target = PictureRect();
    // Transparent parts show a light checkerboard, as picture tools do.
    painter.fillRect(target, QBrush(QColor(200, 200, 200), Qt::Dense4Pattern));
    painter.drawImage(target, AsQImage(composed_));
  }
  if (hasFocus()) {
    // The view draws no focus of its own: a frame in the highlight colour inside its edge.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The pen is 2 wide and centred on its line, so an inset of 1 keeps the whole stroke visible.
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
  }
}

void TImgView32::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TImgView32::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void TImgView32::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

}  // namespace sw
