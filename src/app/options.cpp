#include "app/options.h"

#include "base/ini_file.h"
#include "app/ressource.h"

namespace sw {

TOptions Options;

void TOptions::Load() {
  const TIniFile ini(frmRessource->GetSettingsFileName().toStdString());
  Language = QString::fromStdString(ini.ReadString("Main", "Language", "german"));
}

void TOptions::Save() const {
  TIniFile ini(frmRessource->GetSettingsFileName().toStdString());
  TIniUpdate update(ini);
  ini.WriteString("Main", "Language", Language.toStdString());
  update.Commit();
}

}  // namespace sw
