#include "ui/option_settings.h"

#include <QLocale>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/ini_file.h"

namespace sw {
namespace {

QLocale SystemLocale() {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

}  // namespace

double ReadDecimal(const TIniFile& ini, std::string_view section, std::string_view key,
                   double defaultValue) {
  const QString text = QString::fromStdString(ini.ReadString(section, key, std::string()));
  bool ok = false;
  double value = SystemLocale().toDouble(text, &ok);
  if (!ok) value = QLocale::c().toDouble(text, &ok);
  return ok && std::isfinite(value) ? value : defaultValue;
}

void WriteDecimal(TIniFile& ini, std::string_view section, std::string_view key, double value) {
  // 15 significant digits, as the general format gives them.
  ini.WriteString(section, key, SystemLocale().toString(value, 'g', 15).toStdString());
}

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
