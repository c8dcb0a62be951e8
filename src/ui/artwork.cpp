/*
 * Draws the program's picture and icon with QPainter, and writes the icon a second time as SVG
 * text. The three outputs share the geometry from Frames, Hills and SunCentre and the colour
 * constants, so they show the same motif. MakeArtwork and MakeIcon both paint it through
 * DrawShrinkingFrames, the icon after setting a transform that moves and scales the motif.
 * MakeIconSvg repeats that drawing as elements, with its own copies of the border, shadow and sun
 * figures, so a change to one has to be made in the other.
 */
#include "ui/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>

namespace sw {
namespace {

// TfrmAbout gives its picture label this same size, so the two have to change together.
constexpr int kWidth = 450;
constexpr int kHeight = 255;

const QColor kOrange(254, 152, 0);
const QColor kBackTop(52, 52, 56);
const QColor kBackBottom(83, 83, 83);
const QColor kCard(238, 238, 238);
const QColor kSkyTop(70, 120, 190);
const QColor kSkyBottom(250, 190, 110);
const QColor kHills(40, 80, 60);

// Three photo frames, each smaller than the last, leaning into one another: the picture
// shrinking toward its web size. Positions are in artwork pixels.
struct FramePlacement {
  // The centre is also the point the frame turns about; the angle is in degrees, positive
  // clockwise, as QPainter::rotate takes it.
  QPointF centre;
  double width, height, angle;
};

std::array<FramePlacement, 3> Frames() {
  std::array<FramePlacement, 3> frames{};
  for (int i = 0; i < 3; ++i) {
    // The scales are 1, 0.72 and 0.44. The second frame, for example, is 108 x 75.6 at (362, 110),
    // turned by -2 degrees.
    const double scale = 1.0 - i * 0.28;
    frames[static_cast<std::size_t>(i)] = {QPointF(330 + i * 32, 88 + i * 22), 150 * scale,
                                           105 * scale, -8.0 + i * 6};
  }
  return frames;
}

// The part of the artwork the icon shows, and the icon's background square (of 256 units).
const QPointF kIconFocus(341, 100);
// MakeIconSvg writes this with two decimals, so a finer value would make the two icons differ.
constexpr double kIconScale = 0.98;
// 12 + 232 = 244 leaves the same margin of 12 units on all four sides.
const QRectF kIconBack(12, 12, 232, 232);
constexpr double kIconRadius = 44;

// The landscape inside a frame: hills over the bottom and a sun, relative to the photo area.
QPainterPath Hills(const QRectF& photo) {
  QPainterPath hills;
  // One curve runs from the bottom left corner to the right edge, then lines close the area along
  // the bottom. The points are fractions of the photo, so the shape shrinks with its frame.
  // SvgPath relies on this being a single closed outline.
  hills.moveTo(photo.bottomLeft());
  hills.cubicTo(photo.left() + photo.width() * 0.3, photo.top() + photo.height() * 0.45,
                photo.left() + photo.width() * 0.6, photo.top() + photo.height() * 0.95,
                photo.right(), photo.top() + photo.height() * 0.55);
  hills.lineTo(photo.bottomRight());
  hills.closeSubpath();
  return hills;
}

QPointF SunCentre(const QRectF& photo) {
  return {photo.left() + photo.width() * 0.72, photo.top() + photo.height() * 0.3};
}

// Paints in whatever coordinates the caller has set up. The frames are drawn from largest to
// smallest, so each later one lies over those before it.
void DrawShrinkingFrames(QPainter& p) {
  for (const FramePlacement& f : Frames()) {
    // Without save and restore the moves and turns of one frame would add up into the next.
    p.save();
    p.translate(f.centre);
    p.rotate(f.angle);
    // Centred on the origin, so that the rotation turns the frame about its own middle.
    const QRectF frame(-f.width / 2, -f.height / 2, f.width, f.height);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    // The shadow is shifted after the rotation is set, so it follows the frame's tilt. It has to
    // be painted before the card that covers most of it.
    p.drawRoundedRect(frame.translated(4, 5), 6, 6);
    p.setBrush(kCard);
    p.drawRoundedRect(frame, 6, 6);
    // A border of 7 stays the same for all frames; the smallest, 66 x 46.2, keeps a photo of 52 x
    // 32.2.
    const QRectF photo = frame.adjusted(7, 7, -7, -7);
    QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
    sky.setColorAt(0, kSkyTop);
    sky.setColorAt(1, kSkyBottom);
    p.setBrush(sky);
    p.drawRect(photo);
    p.setBrush(kHills);
    p.drawPath(Hills(photo));
    p.setBrush(kOrange);
    // A share of the photo's height: 91 gives a radius of about 10 in the largest frame.
    const double r = photo.height() * 0.11;
    p.drawEllipse(SunCentre(photo), r, r);
    p.restore();
  }
}

// QString::number writes a decimal point whatever the user's locale, which SVG needs.
QString Num(double v) { return QString::number(v, 'f', 2); }
// Leaves out alpha, so the SVG states opacities in attributes of their own.
QString Rgb(const QColor& c) { return c.name(QColor::HexRgb); }

// Turns a path into the text of an SVG d attribute. The closing "Z" is written once at the end,
// which fits a path with one outline.
QString SvgPath(const QPainterPath& path) {
  QString d;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      d += QString("M%1 %2 ").arg(Num(e.x), Num(e.y));
    } else if (e.isLineTo()) {
      d += QString("L%1 %2 ").arg(Num(e.x), Num(e.y));
    } else if (e.isCurveTo()) {
      // Qt stores a cubic curve as three elements, the first control point and two data elements,
      // so the next two are read here and then skipped.
      const auto c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      d += QString("C%1 %2 %3 %4 %5 %6 ")
               .arg(Num(e.x), Num(e.y), Num(c2.x), Num(c2.y), Num(end.x), Num(end.y));
      i += 2;
    }
  }
  return d + "Z";
}

}  // namespace

QImage MakeArtwork() {
  // The image starts with undefined pixels; the opaque background fill sets them all before
  // anything translucent is painted.
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, kHeight);
  back.setColorAt(0, kBackTop);
  back.setColorAt(1, kBackBottom);
  p.fillRect(image.rect(), back);
  // The glow is centred on the largest frame's area and fades to full transparency 190 pixels out.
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
  p.setPen(QPen(kOrange, 3));
  // The underline comes after the texts because it needs a different pen.
  p.drawLine(QPointF(18, 160), QPointF(150, 160));
  return image;
}

QImage MakeIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // The margin and the corners outside the rounded square are not painted, so they must be cleared
  // first.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // From here on the drawing uses 256 units whatever the size; at size 64 one unit is a quarter
  // pixel.
  p.scale(size / 256.0, size / 256.0);
  QLinearGradient back(kIconBack.topLeft(), kIconBack.bottomLeft());
  back.setColorAt(0, kBackTop);
  back.setColorAt(1, kBackBottom);
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(kIconBack, kIconRadius, kIconRadius);
  QRadialGradient glow(QPointF(128, 120), 120);
  glow.setColorAt(0, QColor(254, 152, 0, 90));
  glow.setColorAt(1, QColor(254, 152, 0, 0));
  p.setBrush(glow);
  p.drawRoundedRect(kIconBack, kIconRadius, kIconRadius);
  // The calls act on a point in reverse order: kIconFocus moves to the origin, the scale is
  // applied, and the result goes to the middle. The first frame's centre (330, 88) becomes (-11,
  // -12), then (-10.78, -11.76), then (117.22, 116.24).
  p.translate(128, 128);
  p.scale(kIconScale, kIconScale);
  p.translate(-kIconFocus);
  DrawShrinkingFrames(p);
  return image;
}

// Builds the document as text, with gradients defined first and referred to by id afterwards.
// Corner radius, border, shadow offset and sun size are written out again here and must match
// DrawShrinkingFrames.
QString MakeIconSvg() {
  QString svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
      "viewBox=\"0 0 256 256\">\n<defs>\n";
  svg += QString("<linearGradient id=\"back\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                 "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"1\" stop-color=\"%2\"/>"
                 "</linearGradient>\n")
             .arg(Rgb(kBackTop), Rgb(kBackBottom));
  // The stop opacity 0.35 is MakeIcon's alpha of 90 out of 255, rounded. Both %1 marks are filled
  // by the one argument.
  svg += QString("<radialGradient id=\"glow\" gradientUnits=\"userSpaceOnUse\" cx=\"128\" "
                 "cy=\"120\" r=\"120\"><stop offset=\"0\" stop-color=\"%1\" "
                 "stop-opacity=\"0.35\"/><stop offset=\"1\" stop-color=\"%1\" "
                 "stop-opacity=\"0\"/></radialGradient>\n")
             .arg(Rgb(kOrange));
  // Without gradientUnits the coordinates are relative to the filled shape, so this one definition
  // runs from top to bottom of each photo, whatever its size.
  svg += QString("<linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                 "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"1\" stop-color=\"%2\"/>"
                 "</linearGradient>\n</defs>\n")
             .arg(Rgb(kSkyTop), Rgb(kSkyBottom));
  const QString back = QString("x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\"")
                           .arg(Num(kIconBack.x()), Num(kIconBack.y()), Num(kIconBack.width()),
                                Num(kIconBack.height()), Num(kIconRadius));
  // The same rectangle is drawn twice, first the background and then the translucent glow over it.
  svg += "<rect " + back + " fill=\"url(#back)\"/>\n<rect " + back + " fill=\"url(#glow)\"/>\n";
  // An SVG transform list applies in the same order as the painter calls in MakeIcon.
  svg += QString("<g transform=\"translate(128 128) scale(%1) translate(%2 %3)\">\n")
             .arg(Num(kIconScale), Num(-kIconFocus.x()), Num(-kIconFocus.y()));
  for (const FramePlacement& f : Frames()) {
    const QRectF frame(-f.width / 2, -f.height / 2, f.width, f.height);
    const QRectF photo = frame.adjusted(7, 7, -7, -7);
    const auto rect = [](const QRectF& r) {
      return QString("x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"")
          .arg(Num(r.x()), Num(r.y()), Num(r.width()), Num(r.height()));
    };
    // This group takes the place of save, translate, rotate and restore, and closes after the sun.
    svg += QString("<g transform=\"translate(%1 %2) rotate(%3)\">\n")
               .arg(Num(f.centre.x()), Num(f.centre.y()), Num(f.angle));
    svg += "<rect " + rect(frame.translated(4, 5)) +
           " rx=\"6\" fill=\"#000000\" fill-opacity=\"0.35\"/>\n";
    svg += "<rect " + rect(frame) + " rx=\"6\" fill=\"" + Rgb(kCard) + "\"/>\n";
    svg += "<rect " + rect(photo) + " fill=\"url(#sky)\"/>\n";
    svg += "<path d=\"" + SvgPath(Hills(photo)) + "\" fill=\"" + Rgb(kHills) + "\"/>\n";
    const QPointF sun = SunCentre(photo);
    svg += QString("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n</g>\n")
               .arg(Num(sun.x()), Num(sun.y()), Num(photo.height() * 0.11), Rgb(kOrange));
  }
  return svg + "</g>\n</svg>\n";
}

}  // namespace sw
