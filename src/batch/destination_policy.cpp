#include "batch/destination_policy.h"

#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "batch/safe_copy.h"

namespace sw {

TDestinationPolicy::TDestinationPolicy(DestinationOptions options, std::string settingsFile,
                                       int storedCounter)
    : options_(std::move(options)),
      settingsFile_(std::move(settingsFile)),
      storedCounter_(storedCounter),
      counter_(options_.startCounting) {}

void TDestinationPolicy::SetExists(ExistsPolicy policy, Asker ask) {
  exists_ = policy;
  ask_ = std::move(ask);
}

void TDestinationPolicy::StartRun(int counter) {
  counter_ = counter;
  remembered_ = Remembered::None;
}

QString TDestinationPolicy::TakeNumberedPath(const QString& source, const QString& subFolder) {
  lastTaken_.reset();
  if (settingsFile_.empty()) {
    const int taken = counter_;
    const QString path = DestinationPath(options_, source, counter_, subFolder, format_);
    if (!dryRun_) {
      lastTaken_ = taken;
      lastName_ = path;
    }
    return path;
  }
  const TFolderLock lock(settingsFile_);
  TIniFile ini(settingsFile_);
  if (counter_ == storedCounter_ && !(dryRun_ && counting_)) {
    counter_ = ini.ReadInteger("Destination", "StartCounting", counter_);
  }
  const int taken = counter_;
  const QString path = DestinationPath(options_, source, counter_, subFolder, format_);
  if (dryRun_) {
    counting_ = true;  // the file keeps its number; this run goes on in memory
    return path;
  }
  try {
    ini.WriteInteger("Destination", "StartCounting", counter_);
  } catch (const Error& e) {
    // Without the next number stored, the next file would be given this one again.
    counter_ = taken;
    throw RunStopError(QString("the number %1 of \"%2\" cannot be kept: %3")
                           .arg(taken)
                           .arg(FileNameFromBytes(settingsFile_), FileNameFromBytes(e.what()))
                           .toStdString());
  }
  storedCounter_ = counter_;
  lastTaken_ = taken;
  lastName_ = path;
  return path;
}

QString TDestinationPolicy::NameIn(const QString& source, const QString& subFolder,
                                   QString& reason) {
  const QString path = options_.nameCounter
                           ? TakeNumberedPath(source, subFolder)
                           : DestinationPath(options_, source, counter_, subFolder, format_);
  // A name that reaches the source itself would overwrite the picture being converted.
  if (SameFile(path, source)) {
    reason = QString("\"%1\": is the source file itself").arg(path);
    return QString();
  }
  return path;
}

QString TDestinationPolicy::Name(const QString& source, QString& reason) {
  return NameIn(source, subFolders_.value(source), reason);
}

TBatchDestinations::WhenExists TDestinationPolicy::IfExists(const QString& path, QString& reason) {
  if (exists_ == ExistsPolicy::Number) return WhenExists::Number;
  if (exists_ == ExistsPolicy::Replace || remembered_ == Remembered::Replace) {
    return WhenExists::Replace;
  }
  if (exists_ == ExistsPolicy::Skip || remembered_ == Remembered::Skip || !ask_) {
    reason = QString("\"%1\": file exists").arg(path);
    return WhenExists::Skip;
  }
  switch (ask_(path)) {
    case Answer::ReplaceAll:
      remembered_ = Remembered::Replace;
      return WhenExists::Replace;
    case Answer::Replace:
      return WhenExists::Replace;
    case Answer::SkipAll:
      remembered_ = Remembered::Skip;
      break;
    case Answer::Skip:
      break;
  }
  return WhenExists::Skip;  // the user's own "No" needs no reason
}

QString TDestinationPolicy::Folder(const QString& source) {
  return DestinationFolder(options_, source);
}

void TDestinationPolicy::Written(const QString& source, const QString& dest) {
  lastTaken_.reset();
  if (options_.keepFileDate) CopyFileDate(source, dest);
}

void TDestinationPolicy::NotWritten(const QString& /*source*/, const QString& name) {
  if (!lastTaken_ || name != lastName_) return;
  const int taken = *lastTaken_;
  lastTaken_.reset();
  // Something at the name (a folder, another run's file) would fail the next file given the
  // number again: the number stays used.
  struct stat st {};
  if (::lstat(FileNameBytes(name).c_str(), &st) == 0) return;
  const int next = counter_;
  if (settingsFile_.empty()) {
    counter_ = taken;
    return;
  }
  // Best effort: a number that cannot be given back stays used, as it would have before.
  try {
    const TFolderLock lock(settingsFile_);
    TIniFile ini(settingsFile_);
    if (!ini.ValueExists("Destination", "StartCounting") ||
        ini.ReadInteger("Destination", "StartCounting", next) != next || storedCounter_ != next) {
      return;  // another run drew a later number meanwhile
    }
    ini.WriteInteger("Destination", "StartCounting", taken);
    counter_ = taken;
    storedCounter_ = taken;
  } catch (const Error&) {
  }
}

}  // namespace sw
