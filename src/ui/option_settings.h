#pragma once

#include <string_view>

class QWidget;

namespace sw {

class TIniFile;

// Settings values the option windows share beyond TIniFile's own kinds.

// A decimal written in general format with the system's decimal separator; read back in that
// form or with a point; anything else gives the default.
double ReadDecimal(const TIniFile& ini, std::string_view section, std::string_view key,
                   double defaultValue);
void WriteDecimal(TIniFile& ini, std::string_view section, std::string_view key, double value);

// The window's bounds under the keys Width, Height, Top and Left, applied in that order; a
// missing key keeps the present value. Sizes are held to what a screen can show.
void ReadWindowBounds(const TIniFile& ini, std::string_view section, QWidget& window);
void WriteWindowBounds(TIniFile& ini, std::string_view section, const QWidget& window);

}  // namespace sw
