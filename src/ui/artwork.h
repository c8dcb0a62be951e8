#pragma once

#include <QImage>

namespace sw {

// The program's artwork for the About window and the start-up picture, 450 x 255 pixels,
// drawn in code so that it scales with nothing but Qt.
QImage MakeArtwork();

}  // namespace sw
