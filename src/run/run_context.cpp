#include "run/run_context.h"

#include <utility>

#include "run/language_file.h"
#include "run/language_script.h"
#include "run/program_folder.h"
#include "run/settings_location.h"
#include "run/settings_name.h"
#include "base/atomic_file.h"
#include "base/error.h"
#include "base/file_name.h"

namespace sw {

QString* MessageTexts::ByKey(const QString& key) {
  return const_cast<QString*>(std::as_const(*this).ByKey(key));
}

const QString* MessageTexts::ByKey(const QString& key) const {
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
    script << key + " = '" + QString(*ByKey(key)).replace("\r\n", "\\n") + "'";
  }
  return script;
}

void MessageTexts::Take(const QStringList& languageLines) {
  QStringList entries;
  ExtractLanguageLines(languageLines, "Form1.frmRessource.lng", entries);
  for (const QString& line : entries) {
    const TAssignment entry = ParseAssignment(line);
    if (QString* text = ByKey(entry.name)) *text = entry.value;
  }
}

RunContext StartContext(const std::vector<std::string>& params, std::vector<std::string>* notes) {
  RunContext context;
  context.settingsFolder = SettingsFolder();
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
  try {
    return ReadLanguageFile(FileNameFromBytes(context.languageFolder) + name + ".lng");
  } catch (const Error& e) {
    warning = FileNameFromBytes(e.what());
    warning.replace("\r\n", " ").replace('\r', ' ');
    return {};
  }
}

}  // namespace sw
