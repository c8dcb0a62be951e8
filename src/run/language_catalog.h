#pragma once

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "run/language_script.h"
#include "run/plural.h"

namespace sw {

// What a language file says about itself in its section "[Language]":
//   Name   = 'Français'   the language by its own name, for the language menu
//   Locale = 'fr_FR'      language and territory: matched against the desktop's language,
//                         and the conventions of the numbers in the window
//   Plural = 'n > 1'      the rule of the plural forms (PluralRule)
// A file without the section (or any of the keys) is a language all the same: named by its
// file name, matched with no desktop language, with English numbers and plural rule.
struct LanguageInfo {
  QString file;         // the base name of the file: "french"
  QString name;         // the own name, else the base name
  QString locale;       // "fr_FR", or empty
  PluralRule plural;
  bool pluralValid = true;  // false when the file's Plural did not read (the default stands)
};

// The name of the section that describes a language file.
inline constexpr char kLanguageSection[] = "Language";
// The section of the texts the program builds with tr(): "English text = translation".
inline constexpr char kTrSection[] = "tr";

LanguageInfo ReadLanguageInfo(const QString& baseName, const QStringList& lines);

// Every language file of the folder (ordinary, readable "*.lng" files), with what it says about
// itself, sorted by its own name as the desktop's language sorts it; English is among them
// even without its file, as the built-in texts.
QList<LanguageInfo> ListLanguages(const QString& folder);

// The desktop's languages in order of preference, as the C library takes them: LANGUAGE (a
// list, "pt_BR:pt"), used only when the locale is not C or POSIX, then the first of LC_ALL,
// LC_MESSAGES and LANG that is set. Each "language[_TERRITORY]" without encoding or modifier
// ("fr_FR.UTF-8@euro" gives "fr_FR"); "C" and "POSIX" give nothing.
QStringList DesktopLanguages();

// The language file for these desktop languages: the first desktop language whose language and
// territory a file's Locale has, else whose language alone ("fr_CA" takes "fr_FR"); English
// when none matches.
QString MatchDesktopLanguage(const QList<LanguageInfo>& languages, const QStringList& desktop);

// The language of a start: the stored name when there is one (it always wins), else the file
// that matches the desktop's languages in folder.
QString InitialLanguage(const QString& stored, const QString& folder);

// The conventions of the numbers the window shows in a language of that Locale: the desktop's
// own when it speaks the same language ("de_CH" with German: "4’280.89"), else the file's
// ("4.280,89" for "de_DE"); English (United States) for a file without Locale.
QLocale NumberLocale(const QString& languageLocale, const QStringList& desktop = DesktopLanguages());

// The "English text = translation" entries of the file's tr section.
QHash<QString, QString> TrTexts(const QStringList& lines);

}  // namespace sw
