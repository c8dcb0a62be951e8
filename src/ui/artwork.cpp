#include "ui/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace sw {
namespace {

constexpr int kWidth = 450;
constexpr int kHeight = 255;

// Three photo frames, each smaller than the last, leaning into one another: the picture
// shrinking toward its web size.
void DrawShrinkingFrames(QPainter& p) {
  const QColor orange(254, 152, 0);
  for (int i = 0; i < 3; ++i) {
    const double scale = 1.0 - i * 0.28;
    const double w = 150 * scale, h = 105 * scale;
    const QPointF centre(330 + i * 32, 88 + i * 22);
    p.save();
    p.translate(centre);
    p.rotate(-8 + i * 6);
    const QRectF frame(-w / 2, -h / 2, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(frame.translated(4, 5), 6, 6);
    p.setBrush(QColor(238, 238, 238));
    p.drawRoundedRect(frame, 6, 6);
    const QRectF photo = frame.adjusted(7, 7, -7, -7);
    QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(250, 190, 110));
    p.setBrush(sky);
    p.drawRect(photo);
    QPainterPath hills;
    hills.moveTo(photo.bottomLeft());
    hills.cubicTo(photo.left() + photo.width() * 0.3, photo.top() + photo.height() * 0.45,
                  photo.left() + photo.width() * 0.6, photo.top() + photo.height() * 0.95,
                  photo.right(), photo.top() + photo.height() * 0.55);
    hills.lineTo(photo.bottomRight());
    hills.closeSubpath();
    p.setBrush(QColor(40, 80, 60));
    p.drawPath(hills);
    p.setBrush(orange);
    p.drawEllipse(QPointF(photo.left() + photo.width() * 0.72, photo.top() + photo.height() * 0.3),
                  photo.height() * 0.11, photo.height() * 0.11);
    p.restore();
  }
}

}  // namespace

QImage MakeArtwork() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, kHeight);
  back.setColorAt(0, QColor(52, 52, 56));
  back.setColorAt(1, QColor(83, 83, 83));
  p.fillRect(image.rect(), back);
  QRadialGradient glow(QPointF(330, 110), 190);
  glow.setColorAt(0, QColor(254, 152, 0, 70));
  glow.setColorAt(1, QColor(254, 152, 0, 0));
  p.fillRect(image.rect(), glow);
  DrawShrinkingFrames(p);

  QFont title("Arial", 30, QFont::Bold);
  p.setFont(title);
  p.setPen(QColor(245, 245, 245));
  p.drawText(QPointF(16, 120), "Shrinkwell");
  QFont tagline("Arial", 10);
  p.setFont(tagline);
  p.setPen(QColor(200, 200, 200));
  p.drawText(QPointF(18, 146), "Web pictures, just under the limit.");
  p.setPen(QPen(QColor(254, 152, 0), 3));
  p.drawLine(QPointF(18, 160), QPointF(150, 160));
  return image;
}

}  // namespace sw
