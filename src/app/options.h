#pragma once

#include <QString>
#include <string>

namespace sw {

// Carries the user-interface language from one run to the next.
class TOptions {
 public:
  QString Language;  // also the base name of the language file; empty until Load

  // Language := "Language" of section "Main" of the settings file, default "german".
  void Load(const std::string& settingsFile);
  // Writes Language into the settings file.
  void Save(const std::string& settingsFile) const;
};

}  // namespace sw
