#pragma once

#include <QString>
#include <string>

namespace sw {

// Carries the user-interface language from one run to the next.
class TOptions {
 public:
  QString Language;  // also the base name of the language file; empty until Load

  // Language := "Language" of section "Main" of the settings file; without one (a first
  // start), the language file in languageFolder that matches the desktop's language, else
  // "english" (InitialLanguage).
  void Load(const std::string& settingsFile, const QString& languageFolder);
  // Writes Language into the settings file.
  void Save(const std::string& settingsFile) const;
};

}  // namespace sw
