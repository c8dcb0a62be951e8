#pragma once

#include <string_view>

namespace sw {

class TIniFile;

// Settings values beyond TIniFile's own kinds.

// A decimal written in general format with the system's decimal separator; read back in that
// form or with a point; anything else gives the default.
double ReadDecimal(const TIniFile& ini, std::string_view section, std::string_view key,
                   double defaultValue);
void WriteDecimal(TIniFile& ini, std::string_view section, std::string_view key, double value);

}  // namespace sw
