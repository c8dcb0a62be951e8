/*
 * Carries the interface language across runs: Load hands the stored name, empty when the key is
 * missing, to InitialLanguage, and Save writes it back and commits the update.
 */
#include "app/options.h"

#include "run/language_catalog.h"
#include "base/ini_file.h"

namespace sw {

void TOptions::Load(const std::string& settingsFile, const QString& languageFolder) {
  const TIniFile ini(settingsFile);
  Language = InitialLanguage(QString::fromStdString(ini.ReadString("Main", "Language", "")),
                             languageFolder);
}

void TOptions::Save(const std::string& settingsFile) const {
  TIniFile ini(settingsFile);
  TIniUpdate update(ini);
  ini.WriteString("Main", "Language", Language.toStdString());
  update.Commit();
}

}  // namespace sw
