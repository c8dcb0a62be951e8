#include "ui/option_settings.h"

#include <QWidget>
#include <algorithm>

#include "base/ini_file.h"

namespace sw {

void ReadWindowBounds(const TIniFile& ini, std::string_view section, QWidget& window) {
  const int w = ini.ReadInteger(section, "Width", window.width());
  const int h = ini.ReadInteger(section, "Height", window.height());
  const int top = ini.ReadInteger(section, "Top", window.y());
  const int left = ini.ReadInteger(section, "Left", window.x());
  window.resize(std::clamp(w, 100, 8192), std::clamp(h, 100, 8192));
  if (ini.ValueExists(section, "Left") || ini.ValueExists(section, "Top")) {
    window.move(std::clamp(left, -8192, 16384), std::clamp(top, -8192, 16384));
  }
}

void WriteWindowBounds(TIniFile& ini, std::string_view section, const QWidget& window) {
  ini.WriteInteger(section, "Width", window.width());
  ini.WriteInteger(section, "Height", window.height());
  ini.WriteInteger(section, "Top", window.y());
  ini.WriteInteger(section, "Left", window.x());
}

}  // namespace sw
