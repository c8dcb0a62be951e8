/*
 * Checks the text of the size and quality labels: a byte count becomes a number with two decimals
 * and the separators of the locale passed in.
 */
#include "batch/size_text.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(SizeText, Labels) {
  struct Case {
    std::int64_t bytes;
    QLocale locale;
    const char* expected;
  };
  // A KB is 1024 bytes: 123456 / 1024 = 120.5625, shown as 120.56.
  const Case cases[] = {
      {123456, QLocale(QLocale::English, QLocale::UnitedStates), "120.56 KB"},
      {1264200, QLocale(QLocale::English, QLocale::UnitedStates), "1,234.57 KB"},
      {1264200, QLocale(QLocale::German, QLocale::Germany), "1.234,57 KB"},
      {0, QLocale(QLocale::English, QLocale::UnitedStates), "0.00 KB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(SizeLabelText(c.bytes, "KB", c.locale).toStdString(), c.expected);
  }
  EXPECT_EQ(QualityLabelText(85).toStdString(), "85%");
}

}  // namespace
}  // namespace sw
