// The batch run of the main window: "Convert All..." converts every listed file into its
// destination, and the final message counts how the files ended (TfrmRunSummary).

#include <QAction>
#include <QSplitter>
#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidgetItem>

#include "app/application.h"
#include "app/error_report.h"
#include "base/file_name.h"
#include "app/ressource.h"
#include "app/size_text.h"
#include "batch/batch_run.h"
#include "batch/destination.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/processing/size_search.h"
#include "ui/numeric_edit.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "ui/run_progress.h"
#include "ui/run_summary.h"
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

// Sets a flag for the life of the object, also when the run ends by an error.
class TFlagOn {
 public:
  explicit TFlagOn(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagOn() { flag_ = false; }
  TFlagOn(const TFlagOn&) = delete;
  TFlagOn& operator=(const TFlagOn&) = delete;

 private:
  bool& flag_;
};

// The progress bar from the start of a run until its final message is read.
class TProgressShown {
 public:
  TProgressShown(TRunProgress& progress, int total, const TRunTexts& texts) : progress_(progress) {
    progress_.Start(total, texts);
  }
  ~TProgressShown() { progress_.Finish(); }
  TProgressShown(const TProgressShown&) = delete;
  TProgressShown& operator=(const TProgressShown&) = delete;

 private:
  TRunProgress& progress_;
};

// Shows the run in the window: the entries' size and result columns, the progress bar, the
// result labels, and events between files (Escape or Cancel stops the run after the files in
// progress).
class TWindowListener : public TBatchListener {
 public:
  TWindowListener(TForm1& form, TBatchRun& run, const TRunTexts& texts)
      : form_(form), run_(run), texts_(texts) {}
  void FileLoaded(int index, int width, int height, std::int64_t sourceBytes) override {
    QTreeWidgetItem* item = form_.lvFiles->topLevelItem(index);
    if (item == nullptr) return;
    item->setText(1, QString("%1 x %2").arg(width).arg(height));
    item->setText(2, FormatKB(sourceBytes));
  }
  void FileDone(const BatchFileResult& result) override {
    if (!result.reason.isEmpty() && result.reason.startsWith("unknown file extension")) {
      ReportError(form_.Ressource()->Texts.unknownExtension +
                  result.source.mid(result.source.lastIndexOf('.')).toUpper());
    }
    if (result.status == BatchFileResult::Status::Converted) {
      form_.ShowResultLabels(result.bytes, result.quality, result.fits, result.downscaled,
                             result.width, result.height, result.kept);
      if (!result.fits) ++overLimit;
    }
    ShowResult(result);
    results << result;
    form_.pnlRun->FileDone(static_cast<int>(results.size()));
    // What the user should know about the file (a colour profile ignored, the size limit
    // missed) goes to the error stream.
    for (const QString& warning : result.warnings) {
      std::fprintf(stderr, "%s\n", OneLine(FileNameBytes(warning)).c_str());
    }
  }
  void Waiting() override {
    QCoreApplication::processEvents();
    // A signal stops the run like Cancel, also when it came before the window could close.
    if (TerminationSignal() != 0) {
      form_.AbortRequested = true;
      run_.RequestStopNow();
    }
    if (form_.AbortRequested) {
      run_.RequestStop();
      form_.pnlRun->Stopping();
    }
    form_.pnlRun->Tick();
  }

  int overLimit = 0;  // converted files over the size limit
  QList<BatchFileResult> results;  // in list order

 private:
  // The result column: red for a failure or a result over the limit, grey for a skip; the
  // whole reason and the warnings as tooltip.
  void ShowResult(const BatchFileResult& result) {
    QTreeWidgetItem* item = form_.lvFiles->topLevelItem(result.index);
    if (item == nullptr) return;
    using Status = BatchFileResult::Status;
    const QString text = DisplayFileName(ResultText(result, texts_, form_.Ressource()->Texts.kb));
    item->setText(kResultColumn, text);
    QStringList tip;
    if (!result.reason.isEmpty()) tip << result.reason;
    tip << result.warnings;
    item->setToolTip(kResultColumn, tip.isEmpty() ? text : DisplayFileName(tip.join('\n')));
    const bool bad = result.status == Status::Failed ||
                     (result.status == Status::Converted && !result.fits);
    const QBrush normal = form_.lvFiles->palette().brush(QPalette::Text);
    const QBrush red(QColor(0xc0, 0, 0));
    item->setForeground(kResultColumn,
                        bad ? red
                            : result.status == Status::Skipped
                                  ? form_.lvFiles->palette().brush(QPalette::Disabled, QPalette::Text)
                                  : normal);
    // The name too, so that a failure shows while the result column is scrolled away.
    item->setForeground(0, result.status == Status::Failed ? red : normal);
  }

  TForm1& form_;
  TBatchRun& run_;
  const TRunTexts& texts_;
};

}  // namespace

void TForm1::acConvertAllExecute() {
  // Released when the command ends, whatever happens; its destruction stores the options.
  TfrmConvertOpt options(this, frmMsgBox_, frmRessource_);
  ReloadLanguage();
  if (options.exec() == QDialog::Accepted) ConvertAll(options);
}

void TForm1::ConvertAll(TfrmConvertOpt& options) {
  AbortRequested = false;
  closeAfterRun_ = false;
  // The busy cursor, not the hourglass: the window stays usable, Cancel above all.
  const TBusyCursor busy;
  const TActionOff noSecondRun(acConvertAll);
  batchConverted_ = batchOverLimit_ = 0;
  batchListed_ = lvFiles->topLevelItemCount();
  const QStringList files = Files();
  // Options that give no folder fail every file alike: said once, before any work.
  if (!files.isEmpty()) DestinationFolder(options.Options(), files.first());
  const JobSettings settings = ReadJobSettings();
  TBatchRun run(files, settings, Pool());
  // Each source keeps the sub-folder it had below an added folder, as the list held it when
  // the run started.
  QHash<QString, QString> subFolders;
  for (int i = 0; i < lvFiles->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lvFiles->topLevelItem(i);
    subFolders.insert(item->text(0), item->data(0, kSubFolderRole).toString());
  }
  TDestinationPolicy& destinations = options.Policy();
  destinations.SetSubFolders(std::move(subFolders));
  destinations.SetFormat(settings.main.format);
  const TRunTexts texts = RunTexts();
  TWindowListener listener(*this, run, texts);
  // Results of an earlier run would read as this run's.
  for (int i = 0; i < batchListed_; ++i) {
    lvFiles->topLevelItem(i)->setText(kResultColumn, QString());
    lvFiles->topLevelItem(i)->setToolTip(kResultColumn, QString());
    lvFiles->topLevelItem(i)->setForeground(0, lvFiles->palette().brush(QPalette::Text));
  }
  const TProgressShown progress(*pnlRun, batchListed_, texts);
  MakeRoomForResults();
  {
    // Entries keep their places while the run fills them, and a close waits for its end.
    const TFlagOn running(batchRunning_);
    const BatchSummary summary = run.Run(destinations, listener);
    options.RunEnded();
    batchConverted_ = summary.converted;
    batchOverLimit_ = listener.overLimit;
  }
  pnlRun->Ended();
  if (closeAfterRun_) {
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  // Where the files went: the folder holding every written file, else where they would go.
  QStringList written;
  for (const BatchFileResult& result : listener.results) {
    if (result.status == BatchFileResult::Status::Converted && !result.destination.isEmpty()) {
      written << result.destination;
    }
  }
  QString folder = CommonFolder(written);
  if (folder.isEmpty() && !files.isEmpty()) {
    try {
      folder = DestinationFolder(options.Options(), files.first());
    } catch (const std::exception&) {
      // No folder to open.
    }
  }
  const TRunSummary summary =
      MakeRunSummary(listener.results, texts, frmRessource_->Texts, AbortRequested, folder);
  TfrmRunSummary box(summary, texts, this);
  box.OpenUrl = OpenUrl;
  // The bar stays at its end while the message is read.
  if (ShowRunSummary) {
    ShowRunSummary(box);
  } else {
    box.exec();
  }
}

void TForm1::MakeRoomForResults() {
  if (!isVisible() || lvFiles->ResultColumnCut() == 0) return;
  QList<int> sizes = splitter_->sizes();
  if (sizes.size() == 2) {
    const int previewKept = std::max((sizes[0] + sizes[1]) / 3,
                                     splitter_->widget(1)->minimumSizeHint().width());
    const int grow = std::min(lvFiles->ResultColumnCut(), sizes[1] - previewKept);
    if (grow > 0) {
      sizes[0] += grow;
      sizes[1] -= grow;
      splitter_->setSizes(sizes);
      // The list takes its new width (and loses its sideways scroll bar) before it is measured.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
  }
  lvFiles->ScrollToResultColumn();
}

TRunTexts TForm1::RunTexts() const {
  QStringList lines;
  for (int i = 0; i < lbRunTexts->count(); ++i) lines << lbRunTexts->item(i)->text();
  return TRunTexts::FromLines(lines);
}

}  // namespace sw
