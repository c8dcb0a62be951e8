// The batch run of the main window: "Convert All...", the unattended run of "/Auto=1", and
// the conversion of every listed file into its destination.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTreeWidgetItem>

#include "app/error_report.h"
#include "app/ressource.h"
#include "app/size_text.h"
#include "batch/destination.h"
#include "batch/safe_copy.h"
#include "batch/string_op.h"
#include "pipeline/processing/size_search.h"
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

// The compressed result of one entry, moved out of the work file at once: a preview that the
// user starts while the run lets messages through rewrites and deletes the work file, and
// must not change what is copied. Removed with the object.
class THeldResult {
 public:
  THeldResult() : path_(QString::fromStdString(WorkFilePath())) {
    const QString held = path_ + ".batch";
    QFile::remove(held);
    if (QFile::rename(path_, held)) path_ = held;
  }
  ~THeldResult() { QFile::remove(path_); }
  THeldResult(const THeldResult&) = delete;
  THeldResult& operator=(const THeldResult&) = delete;
  const QString& Path() const { return path_; }

 private:
  QString path_;
};

}  // namespace

void TForm1::acConvertAllExecute() {
  // Released when the command ends, whatever happens; its destruction stores the options.
  TfrmConvertOpt options(this, frmMsgBox_);
  ReloadLanguage();
  if (options.exec() == QDialog::Accepted) ConvertAll(options);
}

bool TForm1::RunUnattended() {
  batchConverted_ = batchListed_ = 0;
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
  exitCode_ = finished && batchConverted_ == batchListed_ ? 0 : 1;
  return finished;
}

void TForm1::ConvertAll(TfrmConvertOpt& options) {
  AbortRequested = false;
  const TWaitCursor wait;
  const TActionOff noSecondRun(acConvertAll);
  int count = 0;
  const int listed = lvFiles->topLevelItemCount();
  batchConverted_ = 0;
  batchListed_ = listed;
  for (int i = 0; i < listed; ++i) {
    if (ConvertEntry(i, options)) ++count;
    QCoreApplication::processEvents();
    if (AbortRequested) break;
  }
  batchConverted_ = count;
  const QString text =
      StringOp.ReplaceAll(AbortRequested ? Str8 : Str3, "%1%", QString::number(count));
  if (frmRessource_->GetParam("/Auto") == "1") return;
  if (ShowInformation) {
    ShowInformation(Str4, text);
  } else {
    QMessageBox::information(this, Str4, text);
  }
}

bool TForm1::ConvertEntry(int index, TfrmConvertOpt& options) {
  // Entries removed while the run let messages through end the list early.
  QTreeWidgetItem* item = lvFiles->topLevelItem(index);
  if (item == nullptr) return false;
  const QString caption = item->text(0);
  SourcePicture = TBitmap32();  // a file that gives no picture must not convert the last one
  LoadPicture(caption);
  if (SourcePicture.Empty()) return false;
  item->setText(1, QString("%1 x %2").arg(SourcePicture.Width()).arg(SourcePicture.Height()));
  item->setText(2, FormatKB(FileSizeOf(caption.toStdString())));
  RenderAndCompress(false);
  const THeldResult result;
  QCoreApplication::processEvents();  // item may be gone from here on

  const QString dest = options.BuildDestinationName(caption);
  if (dest.isEmpty()) return false;
  EnsureFileFolder(dest);
  if (!CopyReplacing(result.Path(), dest)) return false;
  options.ApplyFileDate(caption, dest);
  return true;
}

}  // namespace sw
