#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "run/plural.h"

namespace sw {

// The eight translatable message texts, keyed "Str1".."Str8" in language files, and the plural
// rule of their language. Texts with a count hold their plural forms ("...|...", PluralText).
struct MessageTexts {
  QString unknownExtension = "Unknown file extension:";  // Str1
  QString kb = "KB";                                     // Str2
  QString finished =                                     // Str3
      "Finished\r\n%1% file converted|Finished\r\n%1% files converted";
  QString convertAll = "Convert all";                    // Str4
  QString existsQuestion =                               // Str5
      "There already exists a file with the name:\r\n%1%\r\n\r\nDo you want to overwrite "
      "this file?";
  QString existsCaption = "File exists";              // Str6
  QString selectFolder = "Select Directory";          // Str7
  QString aborted =  // Str8
      "Aborted\r\n%1% file converted|Aborted\r\n%1% files converted";
  PluralRule plural;  // of the language the texts are in

  // The text held under a key "Str1".."Str8" (any case); nullptr for other keys.
  QString* ByKey(const QString& key);
  const QString* ByKey(const QString& key) const;
  // The texts as the built-in English script of a language: "[english]" and one "StrN = '...'"
  // line each.
  QStringList Script() const;
  // Takes the "StrN = '...'" entries of a language file's section of the message texts, and
  // its plural rule; other lines and keys are passed over, and so is an entry that is empty
  // or lacks a placeholder of the text it would replace (that text stays).
  void Take(const QStringList& languageLines);
  // The keys whose entry Take would pass over or not find ("Str3"), in order.
  static QStringList Missing(const QStringList& languageLines);
};

// What a run needs from where the program was started, handed down by the start-up to the
// window and to the unattended run: the settings folder and file in force, the language's
// texts, and the thread budget. Nothing of it is global, so two runs in one process may each
// have their own.
struct RunContext {
  std::string settingsFolder;  // ending with "/"
  std::string settingsFile;    // the settings file in force
  std::string languageFolder;  // the folder "Language" beside the program, ending with "/"
  MessageTexts texts;
  int threads = 0;  // worker threads of a run; 0 for one per processor
};

// The context of a start with these "/Name=value" parameters: the settings folder in force
// (created and seeded on first use) and the settings file they choose. What the user should
// know about that choice (a settings file outside the folder, a mistyped /Ini=) goes to notes.
// Temporary files of settings writes that a crash cut short are removed from both folders.
RunContext StartContext(const std::vector<std::string>& params, std::vector<std::string>* notes);

// The language "name" of the settings in force: the file's lines, or the reason they cannot
// be read in warning (then the built-in English texts stand). A file that lacks message texts
// is read too, and warning names the file and the texts it lacks.
QStringList ReadLanguage(const RunContext& context, const QString& name, QString& warning);

// The language of the settings file ini (section "Main", key "Language"); without one, the
// language file in languageFolder that matches the desktop's language, else English.
class TIniFile;
QString SettingsLanguage(const TIniFile& ini, const std::string& languageFolder);

}  // namespace sw
