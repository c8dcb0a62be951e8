#pragma once

#include <QString>

namespace sw {

// Carries the user-interface language from one run to the next.
class TOptions {
 public:
  QString Language;  // also the base name of the language file; empty until Load

  // Language := "Language" of section "Main" of the settings file, default "german".
  void Load();
  // Writes Language into the file that is the settings file at this moment.
  void Save() const;
};

extern TOptions Options;

}  // namespace sw
