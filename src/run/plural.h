#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace sw {

// Which plural form of a text a count takes. A language file states its rule as gettext's
// C expression in n ("n != 1"; Polish "n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 ||
// n%100>=20) ? 1 : 2"), which gives the index of the form; a whole gettext header line
// ("nplurals=3; plural=...;") is taken too. The operators are those gettext knows: ?: || &&
// == != < <= > >= + - * / % ! and parentheses, on n and decimal numbers.
class PluralRule {
 public:
  // English and German: the first form for 1, the second for every other count.
  PluralRule();
  // The rule of an expression; none when it does not read (a division by zero is no error:
  // it gives 0, as the counts that reach it would otherwise stop a run's message).
  static std::optional<PluralRule> Parse(const QString& expression);

  // The index of the form for count n (0 for a count below 0).
  int FormOf(std::int64_t n) const;
  const QString& Expression() const { return expression_; }

 private:
  QString expression_;  // as read, validated
};

// The plural forms of a text are separated by "|": "%1 file skipped|%1 files skipped". The
// form the rule gives for n; the last form when the text has fewer, the whole text when it
// has none (a file written before plural forms existed keeps working). The placeholders are
// left for the caller to fill.
QString PluralText(const QString& forms, std::int64_t n, const PluralRule& rule);

// The forms of a text as written ("a|b" gives "a" and "b"; a text without "|" is its one form).
QStringList PluralForms(const QString& forms);

}  // namespace sw
