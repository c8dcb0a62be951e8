#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace sw {

// bytes / 1024 with the locale's thousands separators and exactly two decimals: "1,234.57".
QString FormatKB(std::int64_t bytes, const QLocale& locale = QLocale());

// A size FormatKB wrote in locale from, written in locale to; the text unchanged when it does
// not read.
QString ReformatKB(const QString& text, const QLocale& from, const QLocale& to);

// The caption of the size label after an encoding step: "120.56 KB" with unit text "KB".
QString SizeLabelText(std::int64_t bytes, const QString& unit, const QLocale& locale = QLocale());

// The caption of the quality label: "85%".
QString QualityLabelText(int quality);

}  // namespace sw
