#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace sw {

// The eight translatable message texts, empty until a language sets them.
extern QString Str1, Str2, Str3, Str4, Str5, Str6, Str7, Str8;
// The text held under a key "Str1".."Str8" (any case); nullptr for other keys.
QString* MessageText(const QString& key);

// A window that is never shown: it holds the settings-file name, the command-line
// parameters and the message texts. Exactly one exists, created first by the main window
// and destroyed last; on destruction it records SettingName in the master settings file.
class TMultilanguage;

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

 private:
  QString settingsFolder_;
};

// The single instance while it exists.
extern TfrmRessource* frmRessource;

}  // namespace sw
