#include "app/unattended_run.h"

#include <sys/stat.h>

#include <QHash>
#include <QSet>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "app/application.h"
#include "app/settings_name.h"
#include "app/size_text.h"
#include "base/atomic_file.h"
#include "base/error.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "batch/folder_scan.h"
#include "batch/parameters.h"
#include "pipeline/formats/load_picture.h"

namespace sw {
namespace {

// A line break or other control character in a name cannot split the line (OneLine).
void PrintLine(std::FILE* stream, const QString& line) {
  std::fprintf(stream, "%s\n", OneLine(FileNameBytes(line)).c_str());
  std::fflush(stream);
}

// A text as a JSON string. Characters above U+007F are written as UTF-8; a lone surrogate
// (a byte of a file name that is not UTF-8, see base/file_name.h) as its \u escape.
void AppendJsonString(std::string& out, const QString& text) {
  out += '"';
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                      QChar::isLowSurrogate(text[i + 1].unicode());
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (QChar::isSurrogate(c) && !pair)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else if (pair) {
      out += QString(text.mid(i, 2)).toUtf8().toStdString();
      ++i;
    } else {
      out += QString(QChar(c)).toUtf8().toStdString();
    }
  }
  out += '"';
}

const char* StatusName(BatchFileResult::Status status) {
  switch (status) {
    case BatchFileResult::Status::Converted:
      return "converted";
    case BatchFileResult::Status::Failed:
      return "failed";
    case BatchFileResult::Status::Planned:
      return "planned";
    case BatchFileResult::Status::Skipped:
      break;
  }
  return "skipped";
}

// The files of the command line in list order: folders bring every picture below them with
// their sub-folder (the fixed destination folder left out, or each run would take the outputs
// of the last). What is not taken gets a line naming it and the reason: a name whose
// extension is no picture type or that names nothing, and what a folder scan passed over for
// a fault (an unreadable picture or folder, the scan's limit).
struct SourceList {
  QStringList files;
  QHash<QString, QString> subFolders;
  QStringList notTaken;  // whole lines for the error stream
  std::vector<BatchFileResult> notTakenResults;  // the same, for the report

  void Add(const std::string& name, const std::vector<std::string>& excluded) {
    // A name relative to the working folder keeps its place when its folder part is empty
    // ("photo.jpg" has no folder of its own to write beside).
    std::string bytes = name;
    if (!bytes.starts_with('/')) {
      if (char* here = getcwd(nullptr, 0)) {
        bytes = std::string(here) + "/" + bytes;
        std::free(here);
      }
    }
    struct stat st {};
    if (stat(bytes.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      const std::string extension = UpperExtension(bytes);
      if (IsSupportedExtension(extension)) {
        Take(FileNameFromBytes(bytes), QString());
      } else if (lstat(bytes.c_str(), &st) != 0) {
        NotTaken(FileNameFromBytes(bytes), "no such file or folder", "skipped");
      } else {
        NotTaken(FileNameFromBytes(bytes),
                 "unknown file extension " + QString::fromStdString(extension), "skipped");
      }
      return;
    }
    FolderScanRules rules;
    rules.accepted = IsSupportedExtension;
    rules.excluded = excluded;
    const FolderScan scan = ScanFolder(bytes, rules);
    for (const FoundPicture& found : scan.pictures) {
      Take(FileNameFromBytes(found.path), FileNameFromBytes(found.subFolder));
    }
    for (const PassedOver& skipped : scan.passedOver) {
      NotTaken(FileNameFromBytes(skipped.path), FileNameFromBytes(skipped.reason), "passed over");
    }
  }

 private:
  void Take(const QString& name, const QString& subFolder) {
    if (listed_.contains(name)) return;  // exactly as typed: "a.jpg" and "A.jpg" are two
    listed_.insert(name);
    files << name;
    subFolders.insert(name, subFolder);
  }
  void NotTaken(const QString& name, const QString& reason, const char* end) {
    notTaken << QString("\"%1\": %2; %3").arg(name, reason, QString::fromLatin1(end));
    BatchFileResult r;
    r.source = name;
    r.reason = reason;
    notTakenResults.push_back(r);
  }
  QSet<QString> listed_;
};

// The account of a run: lines on the streams as files finish, the report's JSON lines, and a
// signal turned into a stop.
class TAccount : public TBatchListener {
 public:
  TAccount(TBatchRun& run, std::FILE* out, std::FILE* err, std::FILE* report)
      : run_(run), out_(out), err_(err), report_(report) {}

  void FileDone(const BatchFileResult& result) override {
    using Status = BatchFileResult::Status;
    if (result.status == Status::Converted) {
      // A file that already fitted was copied as it is: no quality of ours to tell.
      PrintLine(out_, QString("\"%1\" -> \"%2\": %3 KB, %4, %5 x %6")
                          .arg(result.source, result.destination,
                               FormatKB(result.bytes, QLocale::c()))
                          .arg(result.kept ? QString("kept")
                                           : QString("quality %1").arg(result.quality))
                          .arg(result.width)
                          .arg(result.height));
      if (!result.fits) ++overLimit;
    } else if (result.status == Status::Failed) {
      PrintLine(err_, result.reason);
    } else if (result.status == Status::Skipped && !result.reason.isEmpty()) {
      // A reason that starts with a name names the file it is about (an existing destination).
      PrintLine(err_, result.reason.startsWith('"')
                          ? result.reason + "; skipped"
                          : QString("\"%1\": %2; skipped").arg(result.source, result.reason));
    }
    // What the user should know about the file (a colour profile ignored, the size limit
    // missed) goes to the error stream.
    for (const QString& warning : result.warnings) PrintLine(err_, warning);
    if (report_ != nullptr) {
      std::string line = ReportLine(result);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), report_);
      std::fflush(report_);
    }
  }

  void Waiting() override {
    if (TerminationSignal() != 0 && !signalled) {
      signalled = true;
      run_.RequestStopNow();
    }
  }

  int overLimit = 0;
  bool signalled = false;

 private:
  TBatchRun& run_;
  std::FILE* out_;
  std::FILE* err_;
  std::FILE* report_;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string ReportLine(const BatchFileResult& r) {
  std::string line = "{\"source\":";
  AppendJsonString(line, r.source);
  line += ",\"destination\":";
  AppendJsonString(line, r.destination);
  line += ",\"status\":\"";
  line += r.kept && r.status == BatchFileResult::Status::Converted ? "kept" : StatusName(r.status);
  line += "\",\"bytes\":" + std::to_string(r.bytes);
  line += ",\"quality\":" + std::to_string(r.quality);
  line += ",\"width\":" + std::to_string(r.width);
  line += ",\"height\":" + std::to_string(r.height);
  line += std::string(",\"fits\":") + (r.fits ? "true" : "false");
  line += std::string(",\"downscaled\":") + (r.downscaled ? "true" : "false");
  line += ",\"reason\":";
  AppendJsonString(line, r.reason);
  line += ",\"warnings\":[";
  for (qsizetype i = 0; i < r.warnings.size(); ++i) {
    if (i > 0) line += ',';
    AppendJsonString(line, r.warnings[i]);
  }
  line += "],\"ms\":" + std::to_string(static_cast<long long>(r.ms + 0.5)) + "}";
  return line;
}

int RunUnattended(const ParsedArguments& arguments, RunContext context,
                  const TDestinationPolicy::Asker& ask, std::FILE* out, std::FILE* err) {
  const RunOptions& options = arguments.options;
  if (options.settings) {
    context.settingsFile = *options.settings;
    struct stat st {};
    if (stat(context.settingsFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      PrintLine(err, QString("The settings file \"%1\" does not exist")
                         .arg(FileNameFromBytes(context.settingsFile)));
      return 1;
    }
  }
  const TIniFile ini(context.settingsFile);
  // Settings that could not be read would give a run the user never chose.
  if (!ini.Readable()) {
    PrintLine(err, FileNameFromBytes(ini.UnreadableMessage()).replace("\r\n", "\n"));
    return 1;
  }
  // A stored value outside its range is read as the window's control would show it.
  for (const std::string& line : ValuesOutOfRange(ini)) {
    PrintLine(err, QString("Warning: \"%1\": %2")
                       .arg(FileNameFromBytes(context.settingsFile), QString::fromStdString(line)));
  }
  JobSettings settings;
  settings.main.Load(ini);
  settings.frame.Load(ini);
  settings.text.Load(ini);
  DestinationOptions destination;
  destination.Load(ini);
  const int storedCounter = destination.startCounting;
  options.ApplyTo(settings, destination);
  context.threads = settings.main.threads;

  // The texts are needed only to ask; a language file that cannot be read costs a warning.
  QString warning;
  const QString language = SettingsLanguage(ini, context.languageFolder);
  context.texts.Take(ReadLanguage(context, language, warning));
  if (!warning.isEmpty()) {
    PrintLine(err, "Warning: " + warning + "; the built-in English texts are used");
  }

  SourceList sources;
  std::vector<std::string> excluded;
  if (destination.dirFixed && !destination.dirSource && !destination.destDir.isEmpty()) {
    excluded.push_back(FileNameBytes(destination.destDir));
  }
  for (const std::string& name : arguments.files) sources.Add(name, excluded);
  for (const QString& line : sources.notTaken) PrintLine(err, line);

  std::unique_ptr<std::FILE, FileCloser> reportFile;
  std::FILE* report = nullptr;
  if (options.report) {
    if (*options.report == "-") {
      report = out;
    } else {
      reportFile.reset(std::fopen(options.report->c_str(), "w"));
      if (!reportFile) {
        PrintLine(err, QString("The report \"%1\" cannot be written")
                           .arg(FileNameFromBytes(*options.report)));
        return 1;
      }
      report = reportFile.get();
    }
  }
  // What was not taken is part of the account too.
  for (const BatchFileResult& r : sources.notTakenResults) {
    if (report == nullptr) break;
    const std::string line = ReportLine(r) + "\n";
    std::fwrite(line.data(), 1, line.size(), report);
  }

  TDestinationPolicy policy(destination, context.settingsFile, storedCounter);
  policy.SetSubFolders(sources.subFolders);
  policy.SetExists(destination.ifExists, ask);
  policy.SetDryRun(options.dryRun);
  policy.SetFormat(settings.main.format);
  policy.StartRun(destination.startCounting);

  BatchSummary summary;
  int overLimit = 0;
  bool signalled = false;
  // Asked to end before the run began: nothing is converted, and the status says so.
  if (TerminationSignal() != 0) {
    PrintLine(err, QString("Stopped by a signal before the first file: 0 of %1 files converted")
                       .arg(sources.files.size()));
    return 1;
  }
  try {
    // Options that give no folder fail every file alike: said once, before any work.
    if (!sources.files.isEmpty()) DestinationFolder(destination, sources.files.first());
    TBatchRun run(sources.files, settings, context.threads);
    run.SetDryRun(options.dryRun);
    TAccount account(run, out, err, report);
    summary = run.Run(policy, account);
    overLimit = account.overLimit;
    signalled = account.signalled || TerminationSignal() != 0;
  } catch (const std::exception& e) {
    PrintLine(err, FileNameFromBytes(e.what()));
    return 1;
  }
  if (signalled) {
    PrintLine(err, QString("Stopped: %1 of %2 files converted")
                       .arg(summary.converted)
                       .arg(summary.listed));
  }

  // A plain "/Auto=1" run records the settings file it used as the one in force, as a
  // window would; a run with options leaves every settings file as it was.
  if (!options.any) {
    const std::string master = context.settingsFolder + kMasterSettingsName;
    const std::string name = context.settingsFile.substr(context.settingsFolder.size());
    try {
      if (FileExists(master)) {
        TIniFile masterIni(master);
        if (masterIni.ReadWholeString("Main", "Setting", "") != name) {
          masterIni.WriteString("Main", "Setting", name);
        }
      }
    } catch (const Error& e) {
      PrintLine(err, FileNameFromBytes(e.what()));
      return 1;
    }
  }
  const int done = options.dryRun ? summary.planned : summary.converted;
  return !signalled && !summary.stopped && sources.notTaken.isEmpty() &&
                 done == summary.listed && overLimit == 0
             ? 0
             : 1;
}

}  // namespace sw
