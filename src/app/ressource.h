#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "run/run_context.h"

namespace sw {

class TMultilanguage;

// A window that is never shown: it holds the settings-file name, the command-line
// parameters and the message texts of the current language. The main window creates it first,
// hands it to the windows that read or write settings, and destroys it last; on destruction it
// records SettingName in the master settings file when that file exists (a switch in the
// settings browser records it at once, RecordSettingName).

class TfrmRessource : public QWidget {
  Q_OBJECT

 public:
  // arguments: the whole command line, argument 0 included; the default is the process's.
  explicit TfrmRessource(QWidget* parent = nullptr,
                         const QStringList& arguments = QStringList());
  ~TfrmRessource() override;

  QString SettingName;     // relative to the settings folder
  QStringList Params;      // "/Name=value" arguments, as typed
  QStringList FileNames;   // the file-name arguments, in command-line order
  TMultilanguage* lng;
  // The message texts of the current language; a text the language lacks is empty.
  MessageTexts Texts;

  // The folder of the settings files, ending with "/": the program folder when it is writable,
  // else the user's folder (SettingsFolder), chosen when the window is created.
  QString GetSettingsFolder() const;
  QString GetSettingsFileName() const;
  QString GetMasterSettingsFileName() const;
  QString GetLanguageFolder() const;
  QString GetParam(const QString& name) const;
  // False when the settings file exists but cannot be read whole; the user is told so once
  // (naming the file and that it is left unchanged), and its writes are refused.
  bool CheckSettingsReadable() const;
  void SaveSettingsAs(const QString& fileName) const;
  // Records SettingName as "Setting" of "Main" in the master settings file, creating the file
  // when it is missing, so that the next start opens the settings file in force now.
  void RecordSettingName() const;
  // What a run started from the window needs: the settings file in force at this moment, the
  // message texts, the folders.
  RunContext Context() const;

 private:
  RunContext start_;  // as resolved when the window was created
};

}  // namespace sw
