/*
 * Checks the small expression language that picks a plural form from a count. A rule is parsed
 * once, FormOf evaluates it for a number n, and PluralText uses the result as an index into forms
 * separated by |. Expressions that cannot be read give no rule at all, while a division by zero in
 * a valid rule gives 0.
 */
#include "run/plural.h"

#include <gtest/gtest.h>

#include <QString>

namespace sw {
namespace {

constexpr char kPolish[] = "n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2";

// Parses and evaluates in one step. A rule that does not parse is reported and gives -1, a value
// no test expects, so the caller's comparison fails as well instead of reading an empty optional.
int Form(const char* expression, std::int64_t n) {
  const auto rule = PluralRule::Parse(expression);
  EXPECT_TRUE(rule.has_value()) << expression;
  return rule ? rule->FormOf(n) : -1;
}

TEST(PluralRuleTest, EnglishIsTheDefault) {
  const PluralRule english;
  EXPECT_EQ(english.Expression(), "n != 1");
  EXPECT_EQ(english.FormOf(0), 1);
  EXPECT_EQ(english.FormOf(1), 0);
  EXPECT_EQ(english.FormOf(2), 1);
  EXPECT_EQ(english.FormOf(-5), 1);  // read as 0
}

TEST(PluralRuleTest, FrenchAndBrazilianPortugueseTakeTheSingularForZero) {
  for (int n : {0, 1}) EXPECT_EQ(Form("n > 1", n), 0) << n;
  for (int n : {2, 3, 100}) EXPECT_EQ(Form("n > 1", n), 1) << n;
}

TEST(PluralRuleTest, PolishHasThreeForms) {
  // The numbers 12 and 22 show why the rule looks at n%100: both end in 2, but 12 is neither below
  // 10 nor at least 20, so it takes form 2, while 22 takes form 1. 21 takes form 2, since only
  // n==1 itself is singular.
  const std::pair<int, int> cases[] = {{1, 0},  {2, 1},   {3, 1},   {4, 1},   {5, 2},
                                       {0, 2},  {11, 2},  {12, 2},  {14, 2},  {21, 2},
                                       {22, 1}, {24, 1},  {25, 2},  {101, 2}, {102, 1},
                                       {112, 2}, {122, 1}, {1000, 2}};
  for (const auto& [n, form] : cases) EXPECT_EQ(Form(kPolish, n), form) << n;
}

TEST(PluralRuleTest, GettextHeaderIsTaken) {
  // The plural part of a gettext header is accepted with its nplurals field, parentheses and
  // closing semicolon, so a rule can be copied from there as it stands.
  const auto rule = PluralRule::Parse("nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && "
                                      "(n%100<10 || n%100>=20) ? 1 : 2);");
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->FormOf(23), 1);
  EXPECT_EQ(rule->FormOf(27), 2);
  EXPECT_EQ(Form("plural = n != 1;", 1), 0);
}

TEST(PluralRuleTest, OperatorsAndPrecedence) {
  EXPECT_EQ(Form("1 + 2 * 3", 0), 7);
  EXPECT_EQ(Form("(1 + 2) * 3", 0), 9);
  EXPECT_EQ(Form("n - 1", 5), 4);
  EXPECT_EQ(Form("n / 2", 7), 3);
  EXPECT_EQ(Form("!n", 0), 1);
  EXPECT_EQ(Form("!!n", 7), 1);
  EXPECT_EQ(Form("n<2", 1), 1);
  EXPECT_EQ(Form("n>=2 && n<=4", 3), 1);
  EXPECT_EQ(Form("n==0 || n==1", 1), 1);
  // The inner conditional belongs to the middle branch, so n = 0 goes straight to the last value,
  // 2.
  EXPECT_EQ(Form("n ? n == 1 ? 0 : 1 : 2", 0), 2);
  EXPECT_EQ(Form("n % 0", 5), 0);  // no error: 0
  EXPECT_EQ(Form("n / 0", 5), 0);
}

TEST(PluralRuleTest, ExpressionsThatDoNotReadAreRefused) {
  // Refused here are incomplete input, unknown names or operators, a number too large for 64 bits,
  // and text left over after a complete expression.
  for (const char* bad : {"", "n +", "(n", "n)", "x", "n ? 1", "n = 1", "n 1", "n & 1",
                          "99999999999999999999999", "plural=;", "n != 1 junk"}) {
    EXPECT_FALSE(PluralRule::Parse(bad)) << bad;
  }
  // Nesting deeper than any rule needs fails instead of exhausting the stack.
  EXPECT_FALSE(PluralRule::Parse(QString(100000, '(') + "n" + QString(100000, ')')));
  // Repeated ! nests as deeply as parentheses do and needs the same limit.
  EXPECT_FALSE(PluralRule::Parse(QString(100000, '!') + "n"));
  EXPECT_TRUE(PluralRule::Parse(QString(20, '(') + "n" + QString(20, ')')));
}

TEST(PluralTextTest, PicksTheFormOfTheCount) {
  const PluralRule polish = *PluralRule::Parse(kPolish);
  // The %1 stays in the chosen form, since PluralText only selects and does not insert the number.
  const QString forms = "%1 plik|%1 pliki|%1 plików";
  EXPECT_EQ(PluralText(forms, 1, polish), "%1 plik");
  EXPECT_EQ(PluralText(forms, 3, polish), "%1 pliki");
  EXPECT_EQ(PluralText(forms, 5, polish), "%1 plików");
  // Fewer forms than the rule knows: the last one.
  EXPECT_EQ(PluralText("%1 plik|%1 pliki", 5, polish), "%1 pliki");
  // A text without forms is every form (files from before plural forms).
  EXPECT_EQ(PluralText("%1 Datei(en)", 5, polish), "%1 Datei(en)");
  EXPECT_EQ(PluralText("%1 file|%1 files", 1, PluralRule()), "%1 file");
  EXPECT_EQ(PluralText("%1 file|%1 files", 0, PluralRule()), "%1 files");
  // A closing separator adds an empty last form, unlike the closing line break of a list, which
  // adds no line.
  EXPECT_EQ(PluralForms("a|b|"), QStringList({"a", "b", ""}));
}

}  // namespace
}  // namespace sw
