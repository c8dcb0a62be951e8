#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "batch/batch_run.h"
#include "batch/destination.h"

namespace sw {

// Where a run's files go and what they are called: the destination options, the counter of
// numbered names and what happens to a destination that exists. The conversion options window
// edits it, and an unattended run builds it from the settings and the command line; the run
// asks it for each file in list order (TBatchDestinations).
//
// The counter of numbered names lives in the settings file: each number is read from it and
// the next one stored at once, under the settings folder's lock, so that runs at once never
// take one number and a killed run loses none. A number that cannot be stored ends the run
// (RunStopError) before a file is written with it. A number whose file could not be written
// (NotWritten), while nothing is at its name, is given back: stored again as the next one,
// unless another run has drawn a later number meanwhile (then it stays used). A number whose
// file was skipped because its name was taken stays used.
class TDestinationPolicy : public TBatchDestinations {
 public:
  enum class Answer { Replace, Skip, ReplaceAll, SkipAll };
  // Asks whether the existing file at path is to be replaced.
  using Asker = std::function<Answer(const QString& path)>;
  // An answer given "for all", which stands for the rest of the run.
  enum class Remembered { None, Replace, Skip };

  // settingsFile: where the counter is taken and stored; "" keeps it in memory.
  // storedCounter: the number the settings file held when options were read from it. While
  // the run's counter equals it, the file's number (which another run may have moved on)
  // goes first; a number typed in since goes before the file's.
  TDestinationPolicy(DestinationOptions options, std::string settingsFile, int storedCounter);

  const DestinationOptions& Options() const { return options_; }
  void SetOptions(const DestinationOptions& options) { options_ = options; }
  // Each source's folder below the folder it was added with ("2024/June/"), for keepFolders.
  void SetSubFolders(QHash<QString, QString> subFolders) { subFolders_ = std::move(subFolders); }
  // Ask without an asker skips the file, saying so in the reason.
  void SetExists(ExistsPolicy policy, Asker ask = {});
  ExistsPolicy Exists() const { return exists_; }
  const Asker& Ask() const { return ask_; }
  // The kind of file written, which gives the names' extension.
  void SetFormat(OutputFormat format) { format_ = format; }
  // Nothing is stored: the numbers start from the settings file's and go on in memory.
  void SetDryRun(bool dryRun) { dryRun_ = dryRun; }

  // A run starts with counter as the next number and no remembered answer.
  void StartRun(int counter);
  int Counter() const { return counter_; }
  int StoredCounter() const { return storedCounter_; }
  Remembered RememberedAnswer() const { return remembered_; }

  // The destination path of source below subFolder (see DestinationPath); "" with a reason when
  // the file is to be skipped. Advances the counter in counter mode (also for a file skipped
  // later). Throws sw::Error for names that leave the destination or a missing folder, and
  // RunStopError when the next number cannot be stored.
  QString NameIn(const QString& source, const QString& subFolder, QString& reason);

  QString Name(const QString& source, QString& reason) override;
  WhenExists IfExists(const QString& path, QString& reason) override;
  QString Folder(const QString& source) override;
  void Written(const QString& source, const QString& dest) override;
  void NotWritten(const QString& source, const QString& name) override;

 private:
  QString TakeNumberedPath(const QString& source, const QString& subFolder);

  DestinationOptions options_;
  std::string settingsFile_;
  int storedCounter_;
  int counter_;
  QHash<QString, QString> subFolders_;
  ExistsPolicy exists_ = ExistsPolicy::Ask;
  Asker ask_;
  Remembered remembered_ = Remembered::None;
  bool dryRun_ = false;
  OutputFormat format_ = OutputFormat::Jpeg;
  bool counting_ = false;  // a dry run took its first number from the file
  // The number drawn for the name given last and that name, while it may be given back.
  std::optional<int> lastTaken_;
  QString lastName_;
};

}  // namespace sw
