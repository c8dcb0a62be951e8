#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <filesystem>
#include <fstream>
#include <map>

#include "../test_folder.h"
#include "run/language_catalog.h"
#include "run/language_file.h"
#include "run/language_script.h"
#include "run/program_folder.h"
#include "ui/about.h"
#include "ui/main_window.h"

namespace sw {
namespace {

// The shipped english.lng is what the hidden export writes; run with
// SHRINKWELL_UPDATE_LANGUAGE=1 to write a new one into the source tree.
TEST(LanguageFiles, ShippedEnglishIsTheExport) {
  test::TempFolder folder;
  SetProgramFolder(folder.Path());
  std::filesystem::create_directories(folder.File("Language"));
  {
    TfrmAbout splash;  // as at start-up, so the export's About window is "frmAbout_1"
    TForm1 form({"prog"});
    form.ExportEnglish();
  }
  SetProgramFolder("");
  const std::string exported = folder.Read("Language/english.lng");
  const std::string shipped = std::string(SHRINKWELL_LANGUAGE_DIR) + "/english.lng";
  if (std::getenv("SHRINKWELL_UPDATE_LANGUAGE") != nullptr) {
    std::filesystem::copy_file(folder.File("Language/english.lng"), shipped,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::ifstream in(shipped, std::ios::binary);
  const std::string committed{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(exported, committed);
}

// One entry of a language file.
struct Entry {
  QString section;  // as written
  QString name;
  QString value;    // parsed: line breaks as CR LF
};

// The entries of a file in order, with the names of entries that occur twice in one section.
QList<Entry> ReadEntries(const QString& file, QStringList& duplicates) {
  QList<Entry> entries;
  QSet<QString> seen;
  QString section;
  for (const QString& line : ReadLanguageFile(file)) {
    const QString trimmed = TrimControl(line);
    if (trimmed.isEmpty() || trimmed.startsWith(';')) continue;
    if (trimmed.startsWith('[')) {
      section = trimmed.mid(1, trimmed.indexOf(']') - 1);
      continue;
    }
    const TAssignment a = ParseAssignment(trimmed);
    const QString key = LowerAscii(section) + ' ' + LowerAscii(a.name);
    if (seen.contains(key)) duplicates << section + ' ' + a.name;
    seen.insert(key);
    entries << Entry{section, a.name, a.value};
  }
  return entries;
}

// Texts that are the same word in a language as in English.
const std::map<QString, QSet<QString>> kSameAsEnglish = {
    {"german", {"Details", "Position", "Text", "Name", "Version:", "OK", "in Pixel", "Zoom",
                "Suffix"}},
    {"french", {"Options...", "Options", "Position", "OK"}},
    {"spanish", {"Color", "No"}},
    {"italian", {"No", "OK"}},
    {"dutch", {"Details", "OK"}},
    {"polish", {"OK"}},
    {"portuguese_brazil", {"OK"}},
};
// In every language: no words, or the unit most of them write as English does.
const QSet<QString> kSameEverywhere = {" x ", "100 %", "KB"};
// Names that stay as they are in every language.
const QStringList kKeptNames = {"JPEG", "WebP", "AVIF", "EXIF", "XMP", "IPTC", "Shrinkwell"};

// The number of forms a plural rule gives.
int FormsOf(const PluralRule& rule) {
  int forms = 1;
  for (int n = 0; n <= 1000; ++n) forms = std::max(forms, rule.FormOf(n) + 1);
  return forms;
}

// Checks one text (one item of a list) against its English text.
void CheckText(const QString& where, const QString& text, const QString& english,
               const QSet<QString>& same, int forms) {
  SCOPED_TRACE(where.toStdString());
  EXPECT_FALSE(text.trimmed().isEmpty()) << "empty";
  EXPECT_EQ(TextPlaceholders(text), TextPlaceholders(english)) << text.toStdString();
  // Mnemonics aside: "&Text" is the word "Text".
  const QString plain = QString(english).remove('&');
  if (QString(text).remove('&') == plain) {
    EXPECT_TRUE(same.contains(plain) || kSameEverywhere.contains(plain))
        << "left in English: " << english.toStdString();
  }
  for (const QString& name : kKeptNames) {
    if (english.contains(name)) EXPECT_TRUE(text.contains(name)) << "lacks " << name.toStdString();
  }
  // Texts with a count: as many forms as the language's rule knows, each with the number.
  const QStringList englishForms = PluralForms(english);
  const QStringList ownForms = PluralForms(text);
  if (englishForms.size() > 1 || ownForms.size() > 1) {
    EXPECT_EQ(ownForms.size(), forms) << text.toStdString();
    for (const QString& form : ownForms) {
      EXPECT_FALSE(form.trimmed().isEmpty()) << text.toStdString();
      EXPECT_EQ(TextPlaceholders(form), TextPlaceholders(englishForms.first())) << form.toStdString();
    }
  }
}

// Every language file against the English one: every text there, with the same placeholders,
// none empty, none left in English (but for kSameAsEnglish), the plural forms its rule needs,
// and what the file says about itself.
TEST(LanguageFiles, EveryLanguageHasEveryTextOfEnglish) {
  const QString folder = SHRINKWELL_LANGUAGE_DIR;
  QStringList duplicates;
  const QList<Entry> english = ReadEntries(folder + "/english.lng", duplicates);
  ASSERT_TRUE(duplicates.isEmpty()) << duplicates.join(", ").toStdString();
  ASSERT_GT(english.size(), 150);
  QStringList files = QDir(folder).entryList({"*.lng"}, QDir::Files, QDir::Name);
  files.removeAll("english.lng");
  EXPECT_EQ(files, QStringList({"dutch.lng", "french.lng", "german.lng", "italian.lng",
                                "polish.lng", "portuguese_brazil.lng", "spanish.lng"}));
  QSet<QString> ownNames;
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    const QString language = QFileInfo(file).completeBaseName();
    const QStringList lines = ReadLanguageFile(folder + "/" + file);
    const LanguageInfo info = ReadLanguageInfo(language, lines);
    EXPECT_NE(info.name, language) << "no own name";
    EXPECT_FALSE(ownNames.contains(info.name));
    ownNames.insert(info.name);
    EXPECT_NE(QLocale(info.locale).language(), QLocale::C) << info.locale.toStdString();
    EXPECT_NE(QLocale(info.locale).language(), QLocale::English);
    EXPECT_TRUE(info.pluralValid);
    const int forms = FormsOf(info.plural);

    duplicates.clear();
    const QList<Entry> own = ReadEntries(folder + "/" + file, duplicates);
    EXPECT_TRUE(duplicates.isEmpty()) << duplicates.join(", ").toStdString();
    QHash<QString, QString> byKey;
    for (const Entry& e : own) byKey.insert(LowerAscii(e.section) + ' ' + LowerAscii(e.name), e.value);
    QSet<QString> englishKeys;
    const auto same = kSameAsEnglish.find(language);
    ASSERT_NE(same, kSameAsEnglish.end());
    for (const Entry& e : english) {
      const QString key = LowerAscii(e.section) + ' ' + LowerAscii(e.name);
      englishKeys.insert(key);
      if (e.section == "Language") continue;
      const QString where = e.section + ' ' + e.name;
      if (!byKey.contains(key)) {
        ADD_FAILURE() << "missing: " << where.toStdString();
        continue;
      }
      const QString text = byKey.value(key);
      if (e.name.endsWith(".Items")) {
        const QStringList items = SplitTextLines(text);
        const QStringList englishItems = SplitTextLines(e.value);
        EXPECT_EQ(items.size(), englishItems.size()) << where.toStdString();
        for (int i = 0; i < items.size() && i < englishItems.size(); ++i) {
          CheckText(where + QString("[%1]").arg(i), items[i], englishItems[i], same->second, forms);
        }
      } else {
        CheckText(where, text, e.value, same->second, forms);
      }
    }
    // No entry English lacks: a misspelt name would never be shown.
    for (const Entry& e : own) {
      EXPECT_TRUE(englishKeys.contains(LowerAscii(e.section) + ' ' + LowerAscii(e.name)))
          << "not in English: " << (e.section + ' ' + e.name).toStdString();
    }
  }
}

// The texts the program builds with tr() are those the English file lists in its tr section.
TEST(LanguageFiles, TrSectionListsEveryTrText) {
  QSet<QString> used;
  static const QRegularExpression call(
      R"re((?:\btr|QCoreApplication::translate)\(\s*(?:"[^"]*"\s*,\s*)?"((?:[^"\\]|\\.)*)"\s*\))re");
  QDirIterator it(QString(SHRINKWELL_SOURCE_DIR) + "/src", {"*.cpp", "*.h"}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile source(it.next());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    for (auto match = call.globalMatch(text); match.hasNext();) used.insert(match.next().captured(1));
  }
  const QStringList listed = TForm1::TrSourceTexts();
  EXPECT_EQ(used, QSet<QString>(listed.begin(), listed.end()));
  const QHash<QString, QString> english =
      TrTexts(ReadLanguageFile(QString(SHRINKWELL_LANGUAGE_DIR) + "/english.lng"));
  for (const QString& text : listed) EXPECT_EQ(english.value(text), text);
}

}  // namespace
}  // namespace sw
