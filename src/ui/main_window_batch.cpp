// The batch run of the main window: "Convert All...", the unattended run of "/Auto=1", and
// the conversion of every listed file into its destination.

#include <QAction>
#include <cstdio>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QTreeWidgetItem>

#include "app/error_report.h"
#include "app/file_name.h"
#include "app/ressource.h"
#include "app/size_text.h"
#include "batch/batch_run.h"
#include "batch/destination.h"
#include "batch/string_op.h"
#include "pipeline/processing/size_search.h"
#include "ui/numeric_edit.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "ui/wait_cursor.h"

namespace sw {
namespace {

// Keeps an action disabled for the life of the object: no second run starts while the first
// lets messages through.
class TActionOff {
 public:
  explicit TActionOff(QAction* action) : action_(action), was_(action->isEnabled()) {
    action_->setEnabled(false);
  }
  ~TActionOff() { action_->setEnabled(was_); }
  TActionOff(const TActionOff&) = delete;
  TActionOff& operator=(const TActionOff&) = delete;

 private:
  QAction* action_;
  bool was_;
};

// The run's view of the conversion options window: names, the existing-file question and file
// dates, in list order. Each source keeps the sub-folder it had below an added folder, as the
// list held it when the run started.
class TWindowDestinations : public TBatchDestinations {
 public:
  TWindowDestinations(TfrmConvertOpt& options, const QTreeWidget& list) : options_(options) {
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list.topLevelItem(i);
      subFolders_.insert(item->text(0), item->data(0, kSubFolderRole).toString());
    }
  }
  QString Name(const QString& source, QString&) override {
    return options_.BuildDestinationName(source, subFolders_.value(source));
  }
  void Written(const QString& source, const QString& dest) override {
    options_.ApplyFileDate(source, dest);
  }

 private:
  TfrmConvertOpt& options_;
  QHash<QString, QString> subFolders_;
};

// Shows the run in the window: the entries' size columns, the result labels, and events
// between files (Escape stops the run after the file it finishes next).
class TWindowListener : public TBatchListener {
 public:
  TWindowListener(TForm1& form, TBatchRun& run, bool unattended)
      : form_(form), run_(run), unattended_(unattended) {}
  void FileLoaded(int index, int width, int height, std::int64_t sourceBytes) override {
    // Entries removed while the run let events through are not there to fill.
    QTreeWidgetItem* item = form_.lvFiles->topLevelItem(index);
    if (item == nullptr) return;
    item->setText(1, QString("%1 x %2").arg(width).arg(height));
    item->setText(2, FormatKB(sourceBytes));
  }
  void FileDone(const BatchFileResult& result) override {
    if (!result.reason.isEmpty() && result.reason.startsWith("unknown file extension")) {
      ReportError(Str1 + result.source.mid(result.source.lastIndexOf('.')).toUpper());
    }
    if (result.status == BatchFileResult::Status::Failed) {
      failures << result.reason;
      if (unattended_) std::fprintf(stderr, "%s\n", FileNameBytes(result.reason).c_str());
    }
    if (result.status == BatchFileResult::Status::Converted) {
      form_.ShowResultLabels(result.bytes, result.quality, result.fits, result.downscaled,
                             result.width, result.height);
      if (!result.fits) ++overLimit;
    }
    // What the user should know about the file (a colour profile ignored, the size limit
    // missed) goes to the error stream.
    for (const QString& warning : result.warnings) {
      std::fprintf(stderr, "%s\n", FileNameBytes(warning).c_str());
    }
  }
  void Waiting() override {
    QCoreApplication::processEvents();
    if (form_.AbortRequested) run_.RequestStop();
  }

  int overLimit = 0;    // converted files over the size limit
  QStringList failures;  // the reasons of the files that failed, in list order

 private:
  TForm1& form_;
  TBatchRun& run_;
  bool unattended_;  // failures go to standard error as they happen
};

}  // namespace

void TForm1::acConvertAllExecute() {
  // Released when the command ends, whatever happens; its destruction stores the options.
  TfrmConvertOpt options(this, frmMsgBox_);
  ReloadLanguage();
  if (options.exec() == QDialog::Accepted) ConvertAll(options);
}

bool TForm1::RunUnattended() {
  batchConverted_ = batchListed_ = batchOverLimit_ = 0;
  // Settings that could not be read would give a run the user never chose.
  if (!frmRessource_->CheckSettingsReadable()) {
    exitCode_ = 1;
    return false;
  }
  bool finished = false;
  {
    TfrmConvertOpt options(this, frmMsgBox_);  // never shown
    options.NoOneToAsk = Headless();
    finished = RunGuarded([this, &options] {
      ReloadLanguage();
      options.StartRun();
      ConvertAll(options);
    });
  }
  // A file over the size limit is a failure of the run, though it is written.
  exitCode_ = finished && batchConverted_ == batchListed_ && batchOverLimit_ == 0 ? 0 : 1;
  return finished;
}

void TForm1::ConvertAll(TfrmConvertOpt& options) {
  AbortRequested = false;
  const TWaitCursor wait;
  const TActionOff noSecondRun(acConvertAll);
  batchConverted_ = batchOverLimit_ = 0;
  batchListed_ = lvFiles->topLevelItemCount();
  const JobSettings settings = ReadJobSettings();
  TBatchRun run(Files(), settings, settings.main.threads);
  TWindowDestinations destinations(options, *lvFiles);
  const bool unattended = frmRessource_->GetParam("/Auto") == "1";
  TWindowListener listener(*this, run, unattended);
  const BatchSummary summary = run.Run(destinations, listener);
  batchConverted_ = summary.converted;
  batchOverLimit_ = listener.overLimit;
  QString text = StringOp.ReplaceAll(AbortRequested ? Str8 : Str3, "%1%",
                                     QString::number(summary.converted));
  if (unattended) return;
  if (!listener.failures.isEmpty()) text += "\r\n\r\n" + listener.failures.join("\r\n");
  if (ShowInformation) {
    ShowInformation(Str4, text);
  } else {
    QMessageBox::information(this, Str4, DisplayFileName(text));
  }
}

}  // namespace sw
