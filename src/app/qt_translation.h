#pragma once

#include <QHash>
#include <QLocale>
#include <QString>

namespace sw {

// Installs the translations of a language into the application, replacing those of the
// language before: Qt's own texts (the buttons of file and colour dialogs, the standard
// context menus) from Qt's translation files ("qtbase_fr.qm" in Qt's translations folder,
// Debian's package qt6-translations-l10n), and the texts the program builds with tr(), from
// the language file's tr section (trTexts: English text -> translation, in any context). A
// text either lacks stays English. English (or no locale) installs none of Qt's.
// Returns whether Qt's translation for the locale was found.
bool InstallTranslations(const QString& locale, const QHash<QString, QString>& trTexts);

// The folder Qt's translation files are read from (tests point it elsewhere; empty restores
// Qt's own folder).
QString QtTranslationsFolder();
void SetQtTranslationsFolder(const QString& folder);

}  // namespace sw
