#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace sw {

// bytes / 1024 with the locale's thousands separators and exactly two decimals: "1,234.57".
QString FormatKB(std::int64_t bytes, const QLocale& locale = QLocale());

// The caption of the size label after an encoding step: "120.56 KB" with unit text "KB".
QString SizeLabelText(std::int64_t bytes, const QString& unit, const QLocale& locale = QLocale());

// The caption of the quality label: "85%".
QString QualityLabelText(int quality);

}  // namespace sw
