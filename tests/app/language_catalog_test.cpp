/*
 * Covers the path from language files and desktop settings to the language and number format in
 * use. A file's header lines give its name, locale and plural rule, the folder listing collects
 * these, and the desktop's languages are matched against the listed locales unless a language is
 * already stored. The chosen locale then decides how sizes are written. Tests that depend on the
 * environment set it through a scoped DesktopLocale, so their results don't depend on the machine
 * running them.
 */
#include "run/language_catalog.h"

#include <gtest/gtest.h>

#include "../desktop_locale.h"
#include "../test_folder.h"
#include "batch/size_text.h"

namespace sw {
namespace {

LanguageInfo Info(const char* file, const char* locale) {
  LanguageInfo info;
  info.file = file;
  info.name = file;
  info.locale = locale;
  return info;
}

// Each language occurs once here, so a match by language alone has one possible result. The
// matching test adds a second Portuguese entry to a copy to check the choice between territories.
const QList<LanguageInfo> kShipped = {
    Info("german", "de_DE"),  Info("english", "en_US"), Info("spanish", "es_ES"),
    Info("french", "fr_FR"),  Info("italian", "it_IT"), Info("dutch", "nl_NL"),
    Info("polish", "pl_PL"),  Info("portuguese_brazil", "pt_BR"),
};

TEST(LanguageCatalogTest, ReadsWhatAFileSaysAboutItself) {
  // The section name matches in any case, quotes are stripped and ".UTF-8" is cut from the locale.
  // The Name under "[Form1.lng]" must not replace the first. For the plural rule, 3 satisfies
  // n%10>=2 && n%10<=4 with n%100<10 and gives form 1, while 5 falls through to form 2.
  const LanguageInfo info = ReadLanguageInfo(
      "polish", {"; comment", "[language]", "Name = 'Polski'", "Locale = 'pl_PL.UTF-8'",
                 "Plural = 'n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2'",
                 "[Form1.lng]", "Name = 'not this'"});
  EXPECT_EQ(info.file, "polish");
  EXPECT_EQ(info.name, "Polski");
  EXPECT_EQ(info.locale, "pl_PL");
  EXPECT_TRUE(info.pluralValid);
  EXPECT_EQ(info.plural.FormOf(3), 1);
  EXPECT_EQ(info.plural.FormOf(5), 2);

  // A file from before: its file name, no locale, the English rule.
  const LanguageInfo old = ReadLanguageInfo("mine", {"[Form1.lng]", "cbResize.Caption = 'x'"});
  EXPECT_EQ(old.name, "mine");
  EXPECT_EQ(old.locale, "");
  EXPECT_TRUE(old.pluralValid);
  EXPECT_EQ(old.plural.FormOf(1), 0);

  // Each bad value falls back separately: a blank name to the file name, "C" to no locale, and an
  // unparsable rule to "n != 1", with pluralValid telling that the fallback is in use.
  const LanguageInfo broken =
      ReadLanguageInfo("x", {"[Language]", "Name = '  '", "Plural = 'n ?'", "Locale = 'C'"});
  EXPECT_EQ(broken.name, "x");
  EXPECT_EQ(broken.locale, "");
  EXPECT_FALSE(broken.pluralValid);
  EXPECT_EQ(broken.plural.Expression(), "n != 1");
}

TEST(LanguageCatalogTest, ListsTheFolderByOwnNameWithEnglishAlways) {
  test::TempFolder folder;
  folder.Write("french.lng", "[Language]\r\nName = 'Français'\r\nLocale = 'fr_FR'\r\n");
  // The byte-order mark must not hide the section line after it. The text file and the folder
  // named dir.lng are left out, and English is listed although no english.lng exists.
  folder.Write("german.lng", "\xEF\xBB\xBF[Language]\r\nName = 'Deutsch'\r\nLocale = 'de_DE'\r\n");
  folder.Write("notes.txt", "");
  std::filesystem::create_directories(folder.File("dir.lng"));
  const QList<LanguageInfo> languages = ListLanguages(QString::fromStdString(folder.Path()));
  QStringList names;
  for (const LanguageInfo& info : languages) names << info.name + "=" + info.file;
  EXPECT_EQ(names, QStringList({"Deutsch=german", "English=english", "Français=french"}));
}

TEST(LanguageCatalogTest, DesktopLanguagesAsTheCLibraryTakesThem) {
  {
    const test::DesktopLocale env("fr_FR.UTF-8");
    EXPECT_EQ(DesktopLanguages(), QStringList({"fr_FR"}));
  }
  {
    const test::DesktopLocale env({{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "pt_BR.UTF-8"}});
    EXPECT_EQ(DesktopLanguages(), QStringList({"pt_BR"}));
  }
  {
    // LC_ALL outranks LC_MESSAGES, which outranks LANG. The "@euro" modifier is dropped just like
    // an encoding suffix.
    const test::DesktopLocale env(
        {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "pt_BR"}, {"LC_ALL", "it_IT@euro"}});
    EXPECT_EQ(DesktopLanguages(), QStringList({"it_IT"}));
  }
  {
    // The LANGUAGE entries come first in their own order, the empty one between the two colons is
    // skipped, and the locale itself is added last.
    const test::DesktopLocale env({{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "nl:fr_FR::en"}});
    EXPECT_EQ(DesktopLanguages(), QStringList({"nl", "fr_FR", "en", "en_US"}));
  }
  {
    // LANGUAGE counts only when the locale is not C.
    const test::DesktopLocale env({{"LANG", "C.UTF-8"}, {"LANGUAGE", "fr"}});
    EXPECT_EQ(DesktopLanguages(), QStringList());
  }
  {
    const test::DesktopLocale env(std::map<std::string, std::string>{});
    EXPECT_EQ(DesktopLanguages(), QStringList());
  }
}

TEST(LanguageCatalogTest, DesktopLanguagePicksTheMatchingFile) {
  const std::pair<QStringList, const char*> cases[] = {
      {{"fr_FR"}, "french"},
      {{"fr_CA"}, "french"},  // the language alone
      {{"pt_BR"}, "portuguese_brazil"},
      {{"pt_PT"}, "portuguese_brazil"},
      {{"de_AT"}, "german"},
      {{"pl"}, "polish"},
      {{"en_GB"}, "english"},
      {{"ja_JP"}, "english"},  // no match
      {{}, "english"},
      {{"ja_JP", "es"}, "spanish"},  // the next language of the list
      {{"nl_BE", "de_DE"}, "dutch"},
  };
  for (const auto& [desktop, file] : cases) {
    EXPECT_EQ(MatchDesktopLanguage(kShipped, desktop), file) << desktop.join(":").toStdString();
  }
  // Language and territory first: a second Portuguese file for Portugal.
  QList<LanguageInfo> both = kShipped;
  both << Info("portuguese", "pt_PT");
  EXPECT_EQ(MatchDesktopLanguage(both, {"pt_PT"}), "portuguese");
  EXPECT_EQ(MatchDesktopLanguage(both, {"pt_BR"}), "portuguese_brazil");
}

TEST(LanguageCatalogTest, StoredLanguageAlwaysWins) {
  test::TempFolder folder;
  folder.Write("french.lng", "[Language]\r\nLocale = 'fr_FR'\r\n");
  const QString path = QString::fromStdString(folder.Path());
  const test::DesktopLocale env("fr_FR.UTF-8");
  // The stored name is returned even though the folder holds no german.lng. An empty or blank
  // stored name counts as none, so the desktop decides.
  EXPECT_EQ(InitialLanguage("german", path), "german");
  EXPECT_EQ(InitialLanguage("", path), "french");
  EXPECT_EQ(InitialLanguage(" ", path), "french");
}

TEST(LanguageCatalogTest, NumbersFollowTheLanguage) {
  // A KB is 1024 bytes here: 4383631 / 1024 = 4280.8896, rounded to two decimals.
  const std::int64_t bytes = 4383631;  // 4280.89 KB
  EXPECT_EQ(FormatKB(bytes, NumberLocale("de_DE", {})), "4.280,89");
  EXPECT_EQ(FormatKB(bytes, NumberLocale("en_US", {})), "4,280.89");
  EXPECT_EQ(FormatKB(bytes, NumberLocale("", {})), "4,280.89");
  EXPECT_EQ(NumberLocale("fr_FR", {}).toString(0.5, 'f', 2), "0,50");
  EXPECT_EQ(NumberLocale("pt_BR", {}).toString(0.5, 'f', 2), "0,50");
  // The desktop's own conventions when it speaks the language.
  EXPECT_EQ(NumberLocale("de_DE", {"de_CH"}).name(), "de_CH");
  // A Swiss desktop set to French doesn't lend its conventions to German texts, since the language
  // has to agree, not just the territory.
  EXPECT_EQ(NumberLocale("de_DE", {"fr_CH"}).name(), "de_DE");
  EXPECT_EQ(NumberLocale("en_US", {"en_GB"}).name(), "en_GB");
  EXPECT_EQ(NumberLocale("de_DE", {"de"}).name(), "de_DE");
}

TEST(LanguageCatalogTest, ReformatsAListedSize) {
  const QLocale english("en_US");
  const QLocale german("de_DE");
  // The text is read by the first locale's separators and written by the second's. Text that is no
  // number there comes back unchanged.
  EXPECT_EQ(ReformatKB("4,280.89", english, german), "4.280,89");
  EXPECT_EQ(ReformatKB("0.50", english, german), "0,50");
  EXPECT_EQ(ReformatKB("not a size", english, german), "not a size");
}

TEST(LanguageCatalogTest, TrTextsOfTheFile) {
  const QHash<QString, QString> texts =
      TrTexts({"[tr]", "Cu&t = 'Co&uper'", "Select All = 'Tout sélectionner'", "Empty = ''",
               "[Form1.lng]", "Other = 'x'"});
  // The entry with an empty translation is left out, as is the one from the other section. Keys
  // keep their "&", so lookups must include it.
  EXPECT_EQ(texts.size(), 2);
  EXPECT_EQ(texts.value("Cu&t"), "Co&uper");
  EXPECT_EQ(texts.value("Select All"), "Tout sélectionner");
}

}  // namespace
}  // namespace sw
