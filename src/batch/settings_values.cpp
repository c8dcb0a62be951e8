/*
 * Stores decimals as locale-formatted text and reads them back, trying the default locale first
 * and the C locale second.
 */
#include "batch/settings_values.h"

#include <QLocale>
#include <QString>
#include <cmath>

#include "base/ini_file.h"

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
  // The conversion also accepts "inf" and "nan", so isfinite is what turns those into the default;
  // a missing key gives empty text, which fails both attempts.
  return ok && std::isfinite(value) ? value : defaultValue;
}

void WriteDecimal(TIniFile& ini, std::string_view section, std::string_view key, double value) {
  // 15 significant digits, as the general format gives them.
  ini.WriteString(section, key, SystemLocale().toString(value, 'g', 15).toStdString());
}

}  // namespace sw
