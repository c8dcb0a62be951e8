#include "run/unattended_run.h"

#include <sys/stat.h>

#include <QHash>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "run/termination.h"
#include "run/settings_name.h"
#include "batch/size_text.h"
#include "base/atomic_file.h"
#include "base/error.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "batch/run_plan.h"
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

// The line on the error stream for a name that was not taken.
QString NotTakenLine(const BatchFileResult& r) {
  return QString("\"%1\": %2; %3")
      .arg(r.source, r.reason,
           r.fault == FileFault::PassedOver ? QString("passed over") : QString("skipped"));
}

// The report's lines as they come; a line that cannot be written whole (a full disk) is kept
// as the run's fault, with the system's reason.
class TReportWriter {
 public:
  explicit TReportWriter(std::FILE* file) : file_(file) {}
  void Write(const std::string& line) {
    if (file_ == nullptr || error_ != 0) return;
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
        std::fflush(file_) != 0) {
      error_ = errno != 0 ? errno : EIO;
    }
  }
  // Closes a file of its own; false (with the reason kept) when the report is not whole.
  bool Close(bool own) {
    if (file_ != nullptr && own) {
      errno = 0;
      if (std::fclose(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
      file_ = nullptr;
    }
    return error_ == 0;
  }
  int Error() const { return error_; }

 private:
  std::FILE* file_;
  int error_ = 0;
};

// The account of a run: lines on the streams as files finish, the report's JSON lines, and a
// signal turned into a stop.
class TAccount : public TBatchListener {
 public:
  TAccount(TBatchRun& run, std::FILE* out, std::FILE* err, TReportWriter& report)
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
    report_.Write(ReportLine(result) + '\n');
  }

  void Waiting() override {
    if (TerminationSignal() != 0 && !signalled) {
      signalled = true;
      run_.RequestStopNow();
    }
  }

  bool signalled = false;

 private:
  TBatchRun& run_;
  std::FILE* out_;
  std::FILE* err_;
  TReportWriter& report_;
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
  // Only a file that was (or would be) written can fit.
  const bool written = r.status == BatchFileResult::Status::Converted ||
                       r.status == BatchFileResult::Status::Planned;
  line += std::string(",\"fits\":") + (written && r.fits ? "true" : "false");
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
    if (const std::string fault = NamedSettingsFileFault(context.settingsFile); !fault.empty()) {
      PrintLine(err,
                QString("The settings file \"%1\" %2")
                    .arg(FileNameFromBytes(context.settingsFile), QString::fromStdString(fault)));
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
  RunPlan plan;
  JobSettings& settings = plan.settings;
  settings.main.Load(ini);
  settings.frame.Load(ini);
  settings.text.Load(ini);
  DestinationOptions& destination = plan.destination;
  destination.Load(ini);
  const int storedCounter = destination.startCounting;
  options.ApplyTo(settings, destination);
  plan.dryRun = options.dryRun;
  context.threads = settings.main.threads;

  // The texts are needed only to ask; a language file that cannot be read costs a warning.
  QString warning;
  const QString language = SettingsLanguage(ini, context.languageFolder);
  context.texts.Take(ReadLanguage(context, language, warning));
  if (!warning.isEmpty()) {
    PrintLine(err, "Warning: " + warning + "; the built-in English texts are used");
  }

  TSourceList& sources = plan.sources;
  const std::vector<std::string> excluded = ExcludedFolders(destination);
  for (const std::string& name : arguments.files) sources.Add(name, excluded);
  for (const BatchFileResult& r : sources.notTaken) PrintLine(err, NotTakenLine(r));

  std::FILE* reportFile = nullptr;
  bool ownReport = false;
  if (options.report) {
    if (*options.report == "-") {
      reportFile = out;
    } else {
      reportFile = std::fopen(options.report->c_str(), "w");
      if (reportFile == nullptr) {
        PrintLine(err, QString("The report \"%1\" cannot be written")
                           .arg(FileNameFromBytes(*options.report)));
        return 1;
      }
      ownReport = true;
    }
  }
  TReportWriter report(reportFile);
  // However the run ends, a report of our own is closed.
  struct ReportCloser {
    TReportWriter& report;
    bool own;
    ~ReportCloser() { report.Close(own); }
  } closer{report, ownReport};
  // What was not taken is part of the account too.
  for (const BatchFileResult& r : sources.notTaken) report.Write(ReportLine(r) + "\n");

  TDestinationPolicy policy(destination, context.settingsFile, storedCounter);
  ConfigurePolicy(policy, plan);
  policy.SetExists(destination.ifExists, ask);
  policy.StartRun(destination.startCounting);

  RunCounts summary;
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
    signalled = account.signalled || TerminationSignal() != 0;
  } catch (const std::exception& e) {
    PrintLine(err, FileNameFromBytes(e.what()));
    return 1;
  }
  summary.notTaken = static_cast<int>(sources.notTaken.size());
  summary.stopped = summary.stopped || signalled;
  if (signalled) {
    PrintLine(err, QString("Stopped: %1 of %2 files converted")
                       .arg(summary.Written())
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
    } catch (const ReportedError&) {
      return 1;  // said before (a master file that is a link, at the start)
    } catch (const Error& e) {
      PrintLine(err, FileNameFromBytes(e.what()));
      return 1;
    }
  }
  // A report that is not whole would tell a script less than happened.
  if (!report.Close(ownReport)) {
    PrintLine(err, QString("The report \"%1\" cannot be written whole: %2")
                       .arg(FileNameFromBytes(*options.report),
                            QString::fromLocal8Bit(std::strerror(report.Error()))));
    return 1;
  }
  return summary.ExitStatus();
}

}  // namespace sw
