/*
 * Resolves the command line into folders, a settings file and parameters once, and answers from
 * that afterwards. The constructor splits the arguments with SortArguments, gives the parameters
 * to StartContext and keeps the result in start_. The folder getters read start_, while
 * SettingName can change later and is joined to the folder on each call. Context therefore copies
 * start_ and puts in the present settings file and texts.
 */
#include "app/ressource.h"

#include <QCoreApplication>

#include "base/atomic_file.h"
#include "run/command_line.h"
#include "app/error_report.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "app/multilanguage.h"
#include "run/program_folder.h"
#include "run/settings_location.h"
#include "run/settings_name.h"

namespace sw {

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

}  // namespace

TfrmRessource::TfrmRessource(QWidget* parent, const QStringList& arguments) : QWidget(parent) {
  setObjectName("frmRessource");
  setWindowFlag(Qt::Window);
  hide();
  lng = new TMultilanguage(this, "lng");
  lng->SetScript(MessageTexts().Script());
  // Every message text follows the current language, and is empty where it has no entry.
  connect(lng, &TMultilanguage::translated, this, [this] {
    // The result of ByKey is dereferenced unchecked, so Texts must know each key from Str1 to
    // Str8.
    for (int i = 1; i <= 8; ++i) {
      const QString key = QStringLiteral("Str%1").arg(i);
      *Texts.ByKey(key) = lng->GetText(key);
    }
  });
  // An empty list means "not given", so a caller that wants no arguments must still pass argument
  // 0.
  QStringList args = arguments.isEmpty() ? QCoreApplication::arguments() : arguments;
  if (!args.isEmpty()) args.removeFirst();  // argument 0 is the program itself
  const CommandLine commandLine = SortArguments(ToStd(args));
  Params = FromStd(commandLine.params);
  FileNames = FromStd(commandLine.files);
  std::vector<std::string> notes;
  start_ = StartContext(commandLine.params, &notes);
  for (const std::string& note : notes) ReportError(FileNameFromBytes(note));
  // Cuts the folder off by length, so settingsFile has to begin with settingsFolder:
  // "/home/u/sw/a.ini" with the folder "/home/u/sw/" leaves "a.ini".
  SettingName = FileNameFromBytes(start_.settingsFile.substr(start_.settingsFolder.size()));
  // Called after the connect above, so that a translated signal raised in this call reaches the
  // handler.
  lng->Loaded();
}

bool TfrmRessource::CheckSettingsReadable() const {
  const TIniFile ini(FileNameBytes(GetSettingsFileName()));
  if (ini.Readable()) return true;
  // Told once; the writes refused later pass over silently.
  if (ini.MarkUnreadableReported()) ReportError(QString::fromStdString(ini.UnreadableMessage()));
  return false;
}

TfrmRessource::~TfrmRessource() {
  // An exception that leaves a destructor ends the program, hence the file work goes through
  // RunGuarded.
  RunGuarded([this] {
    const std::string master = FileNameBytes(GetMasterSettingsFileName());
    if (FileExists(master))
      TIniFile(master).WriteString("Main", "Setting", FileNameBytes(SettingName));
  });
}

void TfrmRessource::RecordSettingName() const {
  TIniFile(FileNameBytes(GetMasterSettingsFileName()))
      .WriteString("Main", "Setting", FileNameBytes(SettingName));
}

QString TfrmRessource::GetSettingsFolder() const {
  return FileNameFromBytes(start_.settingsFolder);
}

QString TfrmRessource::GetSettingsFileName() const {
  // Plain joining works because the folder ends with "/".
  return GetSettingsFolder() + SettingName;
}

QString TfrmRessource::GetMasterSettingsFileName() const {
  return GetSettingsFolder() + kMasterSettingsName;
}

QString TfrmRessource::GetLanguageFolder() const {
  return FileNameFromBytes(start_.languageFolder).chopped(1);  // without the closing "/"
}

QString TfrmRessource::GetParam(const QString& name) const {
  return FileNameFromBytes(FindParam(ToStd(Params), name.toStdString()));
}

RunContext TfrmRessource::Context() const {
  RunContext context = start_;
  // start_ still names the file chosen at start, which is out of date once SettingName has
  // changed.
  context.settingsFile = FileNameBytes(GetSettingsFileName());
  context.texts = Texts;
  return context;
}

void TfrmRessource::SaveSettingsAs(const QString& fileName) const {
  CopySettingsFile(FileNameBytes(GetSettingsFileName()), FileNameBytes(fileName));
}

}  // namespace sw
