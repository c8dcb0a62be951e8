#pragma once

#include <string_view>

class QWidget;

namespace sw {

class TIniFile;

// The window's bounds under the keys Width, Height, Top and Left, applied in that order; a
// missing key keeps the present value. Sizes are held to what a screen can show.
void ReadWindowBounds(const TIniFile& ini, std::string_view section, QWidget& window);
void WriteWindowBounds(TIniFile& ini, std::string_view section, const QWidget& window);

}  // namespace sw
