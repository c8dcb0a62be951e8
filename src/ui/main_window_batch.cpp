// The batch run of the main window: "Convert All..." converts every listed file into its
// destination on a thread of its own (TWindowRun), and the final message counts how the files
// ended (TfrmRunSummary).

#include <QList>
#include <QListWidget>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/error_report.h"
#include "app/ressource.h"
#include "base/file_name.h"
#include "batch/size_text.h"
#include "batch/batch_run.h"
#include "batch/destination.h"
#include "batch/run_plan.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "ui/run_progress.h"
#include "ui/run_summary.h"
#include "ui/window_run.h"

namespace sw {

void TForm1::acConvertAllExecute() {
  // Released when the run ends (or now, when the window is cancelled); its destruction stores
  // the options.
  auto options = std::make_unique<TfrmConvertOpt>(this, frmMsgBox_, frmRessource_);
  ReloadLanguage();
  if (options->exec() == QDialog::Accepted) ConvertAll(std::move(options));
}

void TForm1::ConvertAll(std::unique_ptr<TfrmConvertOpt> options) {
  if (run_) return;
  AbortRequested = false;
  closeAfterRun_ = false;
  const int listed = lvFiles->topLevelItemCount();
  // Options that give no folder fail every file alike: said once, before any work.
  if (listed > 0) DestinationFolder(options->Options(), Files().first());
  // Results of an earlier run would read as this run's.
  for (int i = 0; i < listed; ++i) {
    lvFiles->topLevelItem(i)->setText(kResultColumn, QString());
    lvFiles->topLevelItem(i)->setToolTip(kResultColumn, QString());
    lvFiles->topLevelItem(i)->setForeground(0, lvFiles->palette().brush(QPalette::Text));
  }
  // Entries keep their places while the run fills them, and a close waits for its end.
  RunPlan plan;
  for (int i = 0; i < listed; ++i) {
    const QTreeWidgetItem* item = lvFiles->topLevelItem(i);
    plan.sources.Append(item->text(0), item->data(0, kSubFolderRole).toString());
  }
  plan.settings = ReadJobSettings();
  plan.destination = options->Options();
  run_ = std::make_unique<TWindowRun>(static_cast<TRunView&>(*this), *this, Pool(), plan, std::move(options), *pnlRun,
                                      RunTexts(), acConvertAll, beforeRun_);
  MakeRoomForResults();
  run_->Start();
}

void TForm1::StopRun() {
  AbortRequested = true;
  if (!run_) return;
  run_->Stop();
  pnlRun->Stopping();
}

void TForm1::RunStopping() {
  AbortRequested = true;
  pnlRun->Stopping();
}

void TForm1::RunFileLoaded(int index, int width, int height, std::int64_t sourceBytes) {
  QTreeWidgetItem* item = lvFiles->topLevelItem(index);
  if (item == nullptr) return;
  item->setText(1, QString("%1 x %2").arg(width).arg(height));
  item->setText(2, FormatKB(sourceBytes, run_->Texts().locale));
}

void TForm1::RunFileDone(const BatchFileResult& result, int done) {
  if (result.fault == FileFault::UnknownExtension) {
    ReportError(frmRessource_->Texts.unknownExtension +
                result.source.mid(result.source.lastIndexOf('.')).toUpper());
  }
  if (result.status == BatchFileResult::Status::Converted) {
    ShowResultLabels(result.bytes, result.quality, result.fits, result.downscaled, result.width,
                     result.height, result.kept);
  }
  ShowRunResult(result);
  pnlRun->FileDone(done);
  if (AbortRequested) pnlRun->Stopping();
  // What the user should know about the file (a colour profile ignored, the size limit
  // missed) goes to the error stream.
  for (const QString& warning : result.warnings) {
    std::fprintf(stderr, "%s\n", OneLine(FileNameBytes(warning)).c_str());
  }
}

void TForm1::ShowRunResult(const BatchFileResult& result) {
  QTreeWidgetItem* item = lvFiles->topLevelItem(result.index);
  if (item == nullptr) return;
  using Status = BatchFileResult::Status;
  const QString text =
      DisplayFileName(ResultText(result, run_->Texts(), frmRessource_->Texts.kb));
  item->setText(kResultColumn, text);
  QStringList tip;
  if (!result.reason.isEmpty()) tip << result.reason;
  tip << result.warnings;
  item->setToolTip(kResultColumn, tip.isEmpty() ? text : DisplayFileName(tip.join('\n')));
  const bool bad = result.status == Status::Failed ||
                   (result.status == Status::Converted && !result.fits);
  const QBrush normal = lvFiles->palette().brush(QPalette::Text);
  const QBrush red(QColor(0xc0, 0, 0));
  item->setForeground(kResultColumn,
                      bad ? red
                          : result.status == Status::Skipped
                                ? lvFiles->palette().brush(QPalette::Disabled, QPalette::Text)
                                : normal);
  // The name too, so that a failure shows while the result column is scrolled away.
  item->setForeground(0, result.status == Status::Failed ? red : normal);
}

void TForm1::RunFinished() {
  if (!run_) return;
  // The run's own failure (not a file's) is reported like any command's; the files delivered
  // before it are summed up as usual.
  RunGuarded([this] { run_->Join(); });
  run_->Options().RunEnded();
  pnlRun->Ended();
  if (closeAfterRun_) {
    run_.reset();
    QTimer::singleShot(0, this, &QWidget::close);
    emit RunEnded();
    return;
  }
  // Where the files went: the folder holding every written file, else where they would go.
  QStringList written;
  for (const BatchFileResult& result : run_->Results()) {
    if (result.status == BatchFileResult::Status::Converted && !result.destination.isEmpty()) {
      written << result.destination;
    }
  }
  QString folder = CommonFolder(written);
  if (folder.isEmpty() && !run_->Files().isEmpty()) {
    try {
      folder = DestinationFolder(run_->Options().Options(), run_->Files().first());
    } catch (const std::exception&) {
      // No folder to open.
    }
  }
  const TRunTexts texts = run_->Texts();
  const TRunSummary summary =
      MakeRunSummary(run_->Results(), texts, frmRessource_->Texts, AbortRequested, folder);
  TfrmRunSummary box(summary, texts, this);
  box.OpenUrl = OpenUrl;
  // The bar stays at its end while the message is read.
  if (ShowRunSummary) {
    ShowRunSummary(box);
  } else {
    box.exec();
  }
  run_.reset();
  emit RunEnded();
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
  TRunTexts texts = TRunTexts::FromLines(lines);
  texts.locale = locale();
  texts.plural = frmRessource_->Texts.plural;
  return texts;
}

}  // namespace sw
