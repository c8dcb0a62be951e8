#include "app/ressource.h"

#include <QCoreApplication>

#include "base/atomic_file.h"
#include "app/command_line.h"
#include "app/error_report.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "app/multilanguage.h"
#include "app/program_folder.h"
#include "app/settings_location.h"
#include "app/settings_name.h"

namespace sw {

QString Str1, Str2, Str3, Str4, Str5, Str6, Str7, Str8;
TfrmRessource* frmRessource = nullptr;

QString* MessageText(const QString& key) {
  static QString* const texts[] = {&Str1, &Str2, &Str3, &Str4, &Str5, &Str6, &Str7, &Str8};
  for (int i = 0; i < 8; ++i) {
    if (key.compare(QStringLiteral("Str%1").arg(i + 1), Qt::CaseInsensitive) == 0) {
      return texts[i];
    }
  }
  return nullptr;
}

namespace {

std::vector<std::string> ToStd(const QStringList& list) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(list.size()));
  for (const auto& s : list) out.push_back(FileNameBytes(s));
  return out;
}

QStringList FromStd(const std::vector<std::string>& list) {
  QStringList out;
  for (const auto& s : list) out << FileNameFromBytes(s);
  return out;
}

const QStringList kEnglishScript = {
    "[english]",
    "Str1 = 'Unknown file extension:'",
    "Str2 = 'KB'",
    "Str3 = 'Finished\\n%1% Files(s) converted'",
    "Str4 = 'Convert all'",
    "Str5 = 'There allready exists a file with the name:\\n%1%\\n\\nDo you like to overwrite this "
    "file?'",
    "Str6 = 'File exists'",
    "Str7 = 'Select Directory'",
    "Str8 = 'Aborted\\n%1% Files(s) converted'",
};

}  // namespace

TfrmRessource::TfrmRessource(QWidget* parent, const QStringList& arguments) : QWidget(parent) {
  setObjectName("frmRessource");
  setWindowFlag(Qt::Window);
  hide();
  lng = new TMultilanguage(this, "lng");
  lng->SetScript(kEnglishScript);
  // Every message text follows the current language, and is empty where it has no entry.
  connect(lng, &TMultilanguage::translated, this, [this] {
    for (int i = 1; i <= 8; ++i) {
      const QString key = QStringLiteral("Str%1").arg(i);
      *MessageText(key) = lng->GetText(key);
    }
  });
  QStringList args = arguments.isEmpty() ? QCoreApplication::arguments() : arguments;
  if (!args.isEmpty()) args.removeFirst();  // argument 0 is the program itself
  const CommandLine commandLine = SortArguments(ToStd(args));
  Params = FromStd(commandLine.params);
  FileNames = FromStd(commandLine.files);
  settingsFolder_ = QString::fromStdString(SettingsFolder());
  std::vector<std::string> notes;
  SettingName = QString::fromStdString(
      ResolveSettingName(settingsFolder_.toStdString(), commandLine.params, &notes));
  for (const std::string& note : notes) ReportError(FileNameFromBytes(note));
  frmRessource = this;
  // Temporary files of settings writes that a crash cut short.
  RemoveStaleTemporaryFiles(settingsFolder_.toStdString());
  const std::string settingsFile = GetSettingsFileName().toStdString();
  const std::string settingsFileFolder = settingsFile.substr(0, settingsFile.rfind('/') + 1);
  if (settingsFileFolder != settingsFolder_.toStdString()) {
    RemoveStaleTemporaryFiles(settingsFileFolder);
  }
  lng->Loaded();
}

bool TfrmRessource::CheckSettingsReadable() const {
  const TIniFile ini(GetSettingsFileName().toStdString());
  if (ini.Readable()) return true;
  // Told once; the writes refused later pass over silently.
  if (ini.MarkUnreadableReported()) ReportError(QString::fromStdString(ini.UnreadableMessage()));
  return false;
}

TfrmRessource::~TfrmRessource() {
  RunGuarded([this] {
    const std::string master = GetMasterSettingsFileName().toStdString();
    if (FileExists(master))
      TIniFile(master).WriteString("Main", "Setting", SettingName.toStdString());
  });
  if (frmRessource == this) frmRessource = nullptr;
}

QString TfrmRessource::GetSettingsFolder() const {
  return settingsFolder_;
}

QString TfrmRessource::GetSettingsFileName() const {
  return settingsFolder_ + SettingName;
}

QString TfrmRessource::GetMasterSettingsFileName() const {
  return settingsFolder_ + kMasterSettingsName;
}

QString TfrmRessource::GetLanguageFolder() const {
  return QString::fromStdString(ProgramFolder()) + "Language";
}

QString TfrmRessource::GetParam(const QString& name) const {
  return QString::fromStdString(FindParam(ToStd(Params), name.toStdString()));
}

void TfrmRessource::SaveSettingsAs(const QString& fileName) const {
  CopySettingsFile(GetSettingsFileName().toStdString(), fileName.toStdString());
}

}  // namespace sw
