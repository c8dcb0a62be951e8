#pragma once

#include <QImage>
#include <QString>

namespace sw {

// The program's artwork for the About window and the start-up picture, 450 x 255 pixels,
// drawn in code so that it scales with nothing but Qt.
QImage MakeArtwork();

// The program icon: the artwork's three shrinking photo frames on its dark, glowing
// background, as a square picture of size x size pixels with a transparent margin.
QImage MakeIcon(int size);
// The same icon as an SVG document (256 x 256 user units), from the same frame geometry.
QString MakeIconSvg();

}  // namespace sw
