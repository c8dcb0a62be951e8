/*
 * Finds the language files in a folder, picks the one that suits the desktop and derives the
 * locale for numbers. ListLanguages turns each file into a LanguageInfo, DesktopLanguages reads
 * the environment into an ordered list of tags, and MatchDesktopLanguage walks that list against
 * the infos; InitialLanguage chains the three unless a choice is stored. Tags from files and
 * environment both pass through LanguagePart, so they compare in the same "pt_BR" form.
 */
#include "run/language_catalog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "run/language_file.h"
#include "run/language_script.h"
#include "base/error.h"

namespace sw {
namespace {

// "fr_FR.UTF-8@euro" gives "fr_FR", "pt-BR" gives "pt_BR"; "C", "POSIX" and empty give "".
QString LanguagePart(QString value) {
  value = value.trimmed();
  const qsizetype cut = value.indexOf(QRegularExpression(QStringLiteral("[.@]")));
  if (cut >= 0) value.truncate(cut);
  value.replace(u'-', u'_');
  if (value.isEmpty() || value == u"C" || value == u"POSIX") return {};
  return value;
}

QString LanguageOf(const QString& tag) { return LowerAscii(tag.section(u'_', 0, 0)); }
QString TerritoryOf(const QString& tag) { return tag.section(u'_', 1, 1).toUpper(); }

QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

}  // namespace

// Entries are applied in order, so a later one replaces an earlier one. Without lines the name
// stays the base name and the locale keeps its default.
LanguageInfo ReadLanguageInfo(const QString& baseName, const QStringList& lines) {
  LanguageInfo info;
  info.file = baseName;
  info.name = baseName;
  QStringList entries;
  ExtractLanguageLines(lines, QLatin1String(kLanguageSection), entries);
  for (const QString& line : entries) {
    const TAssignment entry = ParseAssignment(line);
    const QString key = LowerAscii(entry.name);
    if (key == u"name" && !entry.value.trimmed().isEmpty()) {
      info.name = entry.value.trimmed();
    } else if (key == u"locale") {
      info.locale = LanguagePart(entry.value);
    } else if (key == u"plural") {
      if (const auto rule = PluralRule::Parse(entry.value)) {
        info.plural = *rule;
        info.pluralValid = true;
      } else {
        // Drops the rule of an earlier valid entry, so that rule and flag always agree.
        info.plural = PluralRule();
        info.pluralValid = false;
      }
    }
  }
  return info;
}

QList<LanguageInfo> ListLanguages(const QString& folder) {
  QList<LanguageInfo> languages;
  const QDir dir(folder);
  const QStringList files =
      dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  bool english = false;
  for (const QString& file : files) {
    const QString baseName = QFileInfo(file).completeBaseName();
    QStringList lines;
    try {
      lines = ReadLanguageFile(dir.filePath(file));
    } catch (const Error&) {
      // Listed by its file name; choosing it says why it cannot be read.
    }
    languages << ReadLanguageInfo(baseName, lines);
    english = english || baseName == QLatin1String(kEnglishLanguage);
  }
  if (!english) {
    LanguageInfo builtIn = ReadLanguageInfo(QLatin1String(kEnglishLanguage), {});
    builtIn.name = QStringLiteral("English");
    builtIn.locale = QStringLiteral("en_US");
    languages << builtIn;
  }
  // std::sort is not stable; the file name settles equal display names, which keeps the order the
  // same on every run.
  std::sort(languages.begin(), languages.end(), [](const LanguageInfo& a, const LanguageInfo& b) {
    const int byName = a.name.localeAwareCompare(b.name);
    return byName != 0 ? byName < 0 : a.file < b.file;
  });
  return languages;
}

QStringList DesktopLanguages() {
  QString locale;
  // The first variable that is not empty decides, even when it says "C": LC_ALL=C with LANG=de_DE
  // gives an empty list.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = Env(name);
    if (!locale.isEmpty()) break;
  }
  QStringList languages;
  const QString own = LanguagePart(locale);
  if (own.isEmpty()) return languages;  // C or POSIX: LANGUAGE is not consulted either
  // LANGUAGE entries come before the locale itself: "de:fr" with LANG=en_US.UTF-8 gives de, fr,
  // en_US.
  for (const QString& item : Env("LANGUAGE").split(u':', Qt::SkipEmptyParts)) {
    const QString language = LanguagePart(item);
    if (!language.isEmpty() && !languages.contains(language)) languages << language;
  }
  if (!languages.contains(own)) languages << own;
  return languages;
}

// The desktop's order outranks an exact territory: for pt_BR, fr_FR and files with pt_PT and
// fr_FR, the pt_PT file is returned. Within one wanted language an exact territory wins, else the
// first file listed with that language.
QString MatchDesktopLanguage(const QList<LanguageInfo>& languages, const QStringList& desktop) {
  for (const QString& wanted : desktop) {
    const QString language = LanguageOf(wanted);
    const QString territory = TerritoryOf(wanted);
    if (language.isEmpty()) continue;
    const LanguageInfo* sameLanguage = nullptr;
    for (const LanguageInfo& info : languages) {
      if (info.locale.isEmpty() || LanguageOf(info.locale) != language) continue;
      if (!territory.isEmpty() && TerritoryOf(info.locale) == territory) return info.file;
      if (sameLanguage == nullptr) sameLanguage = &info;
    }
    if (sameLanguage != nullptr) return sameLanguage->file;
  }
  return QLatin1String(kEnglishLanguage);
}

QString InitialLanguage(const QString& stored, const QString& folder) {
  if (!stored.trimmed().isEmpty()) return stored;
  return MatchDesktopLanguage(ListLanguages(folder), DesktopLanguages());
}

// The desktop's territory is preferred when the language agrees: texts in de_DE on a de_AT desktop
// give de_AT numbers. Tags without a territory are passed over, as are those QLocale turns into
// the C locale.
QLocale NumberLocale(const QString& languageLocale, const QStringList& desktop) {
  const QString own = languageLocale.isEmpty() ? QStringLiteral("en_US") : languageLocale;
  for (const QString& tag : desktop) {
    if (LanguageOf(tag) != LanguageOf(own) || TerritoryOf(tag).isEmpty()) continue;
    const QLocale desktopLocale(tag);
    if (desktopLocale.language() != QLocale::C) return desktopLocale;
  }
  return QLocale(own);
}

QHash<QString, QString> TrTexts(const QStringList& lines) {
  QHash<QString, QString> texts;
  QStringList entries;
  ExtractLanguageLines(lines, QLatin1String(kTrSection), entries);
  for (const QString& line : entries) {
    const TAssignment entry = ParseAssignment(line);
    // Entries with an empty value are left out, so a lookup finds no key instead of an empty text;
    // for a repeated name the last filled value stays.
    if (!entry.name.isEmpty() && !entry.value.isEmpty()) texts.insert(entry.name, entry.value);
  }
  return texts;
}

}  // namespace sw
