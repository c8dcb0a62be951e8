/*
 * Formats sizes and quality for labels, and moves a size already written as text into another
 * locale by parsing it back.
 */
#include "batch/size_text.h"

namespace sw {

QString FormatKB(std::int64_t bytes, const QLocale& locale) {
  QLocale withGroups = locale;
  // The flag is cleared in a copy, as the locale passed in may suppress grouping; 1264200 bytes
  // give 1,234.57 in English.
  withGroups.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return withGroups.toString(static_cast<double>(bytes) / 1024.0, 'f', 2);
}

QString ReformatKB(const QString& text, const QLocale& from, const QLocale& to) {
  bool ok = false;
  const double value = from.toDouble(text, &ok);
  if (!ok) return text;
  QLocale withGroups = to;
  withGroups.setNumberOptions(to.numberOptions() & ~QLocale::OmitGroupSeparator);
  return withGroups.toString(value, 'f', 2);
}

QString SizeLabelText(std::int64_t bytes, const QString& unit, const QLocale& locale) {
  return FormatKB(bytes, locale) + ' ' + unit;
}

QString QualityLabelText(int quality) { return QString::number(quality) + '%'; }

}  // namespace sw
