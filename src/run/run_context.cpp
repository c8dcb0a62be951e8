/*
 * Settles the folders and the settings file of a run, and reads its language file from the
 * language folder found there. The lines of a language file are measured against the built-in
 * English texts, which give the keys to look for and the placeholders a translation must carry. A
 * message without an acceptable translation keeps the text it had, so a partial language file
 * still leaves every message with a text.
 */
#include "run/run_context.h"

#include <utility>

#include "run/language_catalog.h"
#include "run/language_file.h"
#include "run/language_script.h"
#include "run/program_folder.h"
#include "run/settings_location.h"
#include "run/settings_name.h"
#include "base/atomic_file.h"
#include "base/error.h"
#include "base/file_name.h"
#include "base/ini_file.h"

namespace sw {

QString* MessageTexts::ByKey(const QString& key) {
  // as_const picks the const overload, without which this would call itself; casting the result
  // back is allowed because this object is not const.
  return const_cast<QString*>(std::as_const(*this).ByKey(key));
}

const QString* MessageTexts::ByKey(const QString& key) const {
  // The order is the numbering: texts[0] is Str1 and texts[7] is Str8.
  const QString* const texts[] = {&unknownExtension, &kb,       &finished,     &convertAll,
                                  &existsQuestion,   &existsCaption, &selectFolder, &aborted};
  for (int i = 0; i < 8; ++i) {
    if (key.compare(QStringLiteral("Str%1").arg(i + 1), Qt::CaseInsensitive) == 0) {
      return texts[i];
    }
  }
  return nullptr;
}

QStringList MessageTexts::Script() const {
  QStringList script{"[english]"};
  for (int i = 1; i <= 8; ++i) {
    const QString key = QStringLiteral("Str%1").arg(i);
    // A line break in a text becomes the two characters \n, which keeps each entry on one line.
    script << key + " = '" + QString(*ByKey(key)).replace("\r\n", "\\n") + "'";
  }
  return script;
}

namespace {

constexpr char kMessageSection[] = "Form1.frmRessource.lng";

}  // namespace

void MessageTexts::Take(const QStringList& languageLines) {
  QStringList entries;
  ExtractLanguageLines(languageLines, kMessageSection, entries);
  // Placeholders are compared with fresh texts, as an earlier Take may have changed the current
  // ones.
  const MessageTexts english;
  for (const QString& line : entries) {
    const TAssignment entry = ParseAssignment(line);
    QString* text = ByKey(entry.name);
    if (text == nullptr || entry.value.trimmed().isEmpty()) continue;
    if (TextPlaceholders(entry.value) != TextPlaceholders(*english.ByKey(entry.name))) continue;
    *text = entry.value;
  }
  plural = ReadLanguageInfo(QString(), languageLines).plural;
}

QStringList MessageTexts::Missing(const QStringList& languageLines) {
  QStringList entries;
  ExtractLanguageLines(languageLines, kMessageSection, entries);
  const QStringList english = MessageTexts().Script().mid(1);  // without "[english]"
  return MissingNames(english, entries);
}

RunContext StartContext(const std::vector<std::string>& params, std::vector<std::string>* notes) {
  RunContext context;
  context.settingsFolder = SettingsFolder();
  // The chosen name may itself hold a folder: "sub/a.ini" makes fileFolder below differ from
  // settingsFolder, and then both are cleared of temporary files.
  context.settingsFile =
      context.settingsFolder + ResolveSettingName(context.settingsFolder, params, notes);
  context.languageFolder = ProgramFolder() + "Language/";
  RemoveStaleTemporaryFiles(context.settingsFolder);
  const std::string fileFolder =
      context.settingsFile.substr(0, context.settingsFile.rfind('/') + 1);
  if (fileFolder != context.settingsFolder) RemoveStaleTemporaryFiles(fileFolder);
  return context;
}

QStringList ReadLanguage(const RunContext& context, const QString& name, QString& warning) {
  const QString fileName = FileNameFromBytes(context.languageFolder) + name + ".lng";
  QStringList lines;
  try {
    lines = ReadLanguageFile(fileName);
  } catch (const Error& e) {
    warning = FileNameFromBytes(e.what());
    // The pair goes first, so that it becomes one space.
    warning.replace("\r\n", " ").replace('\r', ' ');
    return {};
  }
  if (LowerAscii(name) != QLatin1String(kEnglishLanguage)) {
    const QStringList missing = MessageTexts::Missing(lines);
    if (!missing.isEmpty()) {
      warning = "Language file \"" + fileName + "\" lacks " + missing.join(", ");
    }
  }
  return lines;
}

QString SettingsLanguage(const TIniFile& ini, const std::string& languageFolder) {
  const QString stored = QString::fromStdString(ini.ReadString("Main", "Language", ""));
  return InitialLanguage(stored, FileNameFromBytes(languageFolder));
}

}  // namespace sw
