#pragma once

#include <string_view>

class QRect;
class QSize;
class QWidget;

namespace sw {

class TIniFile;

// The window's bounds under the keys Width, Height, Top and Left, applied in that order; a
// missing key keeps the present value. Sizes are held to what a screen can show, and bounds
// saved on a larger screen (or at a smaller scaling) are fitted to the available area of the
// screen they fall on (FitToScreen).
void ReadWindowBounds(const TIniFile& ini, std::string_view section, QWidget& window);
void WriteWindowBounds(TIniFile& ini, std::string_view section, const QWidget& window);

// Bounds (position of the frame, size of the inside) made to fit available: the size shrinks,
// the frame's extra size (frame) included, to at most the area, and the frame is moved into
// it; bounds that fit stay as they are.
QRect FitToScreen(const QRect& bounds, const QSize& frame, const QRect& available);

}  // namespace sw
