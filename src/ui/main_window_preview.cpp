// The main window's side of the pipeline: loading a listed file and rendering its preview.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QTimer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTreeWidgetItem>

#include "app/error_report.h"
#include "base/file_name.h"
#include "app/ressource.h"
#include "batch/size_text.h"
#include "batch/job.h"
#include "pipeline/processing/size_search.h"
#include "ui/accessibility.h"
#include "ui/file_list_view.h"
#include "ui/frame_options.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/numeric_edit.h"
#include "ui/run_progress.h"
#include "ui/text_options.h"
#include "ui/preview_runner.h"

namespace sw {

JobSettings TForm1::ReadJobSettings() const {
  JobSettings s;
  s.main = ReadMainSettings();
  s.frame = frmFrameOpt_->Settings();
  s.text = frmTextOpt_->Settings();
  s.fixedQuality = parameter::kQuality.Clamp(dfJPGQual->AsInteger());
  s.lastFrameSizes = frameWidths_.Last();
  return s;
}

TThreadPool& TForm1::Pool() {
  if (!pool_) pool_ = std::make_unique<TThreadPool>(ThreadBudget(mainSettings_.threads));
  return *pool_;
}

TPreviewRunner& TForm1::Previewer() {
  if (!preview_) {
    preview_ = std::make_unique<TPreviewRunner>(
        Pool(), [this](std::int64_t size, int quality) { ShowResultLabels(size, quality); },
        [this](TPreviewOutcome& outcome) { ShowPreview(outcome); });
  }
  return *preview_;
}

bool TForm1::PreviewBusy() const {
  return previewDelay_->isActive() || (preview_ && preview_->Busy());
}

bool TForm1::WaitForPreview(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!PreviewBusy() || clock.elapsed() > timeoutMs) loop.quit();
  });
  poll.start(5);
  if (PreviewBusy()) loop.exec();
  return !PreviewBusy();
}

bool TForm1::PreviewFile(const QString& fileName, QTreeWidgetItem* item) {
  (void)item;  // found again by name when the job ends: the list may change meanwhile
  previewShown_ = false;
  Previewer().Request(fileName, ReadJobSettings());
  pbPreviewBusy->show();
  return WaitForPreview() && previewShown_;
}

void TForm1::ShowPreview(TPreviewOutcome& outcome) {
  pbPreviewBusy->hide();
  previewShown_ = false;
  struct Ended {
    TForm1* form;
    ~Ended() { emit form->PreviewEnded(); }
  } ended{this};
  if (!outcome.result) {
    ReportError(outcome.error);
    return;
  }
  JobResult& result = *outcome.result;
  if (!result.known) {
    ReportError(frmRessource_->Texts.unknownExtension + QString::fromStdString(result.extension));
    return;
  }
  if (!result.loaded) return;
  for (int i = 0; i < lvFiles->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvFiles->topLevelItem(i);
    if (item->text(0) != outcome.fileName) continue;
    item->setText(1, QString("%1 x %2").arg(result.sourceWidth).arg(result.sourceHeight));
    item->setText(2, FormatKB(FileSizeOf(FileNameBytes(outcome.fileName)), locale()));
  }
  // The view shows the file a run writes, decorations painted in. An open decoration window
  // lays its decorations over it as layers too, which follow its controls at once; they take
  // their geometry from the picture under the decorations.
  imgv1->Layers().Clear();  // the decoration windows forget their layers
  if (cbFrame->isChecked()) frameWidths_.Remember(result.frameSizes);
  imgv1->Bitmap() = std::move(result.canvas);
  if (cbFrame->isChecked() && frmFrameOpt_->isVisible()) frmFrameOpt_->DrawFrameLayers(imgv1);
  if (cbText->isChecked() && frmTextOpt_->isVisible()) frmTextOpt_->DrawTextLayer(imgv1);
  imgv1->Bitmap() = std::move(result.shown);
  ShowResultLabels(result.Size(), result.quality, result.fits, result.downscaled, result.width,
                   result.height, result.kept);
  if (cbReduce->isChecked() && dfSizeKB->AsInteger() > 0 && !result.kept) {
    dfJPGQual->SetValue(result.quality);
  }
  labPictureSize->setText(QString("%1 x %2 \u2192 %3 x %4")
                              .arg(result.sourceWidth)
                              .arg(result.sourceHeight)
                              .arg(imgv1->Bitmap().Width())
                              .arg(imgv1->Bitmap().Height()));
  // Another file opens fitted to the view; the same file keeps the scale the user chose.
  if (outcome.fileName != previewed_) fitView_ = true;
  if (fitView_) FitPreview();
  imgv1->Changed();
  previewed_ = outcome.fileName;
  previewShown_ = true;
  shownFacts_ = {imgv1->Bitmap().Width(), imgv1->Bitmap().Height(), result.Size(), result.quality,
                 result.kept};
  UpdateAccessibleTexts();
}

void TForm1::ShowResultLabels(std::int64_t bytes, int quality, bool fits, bool downscaled,
                              int width, int height, bool kept) {
  resultLabels_ = {true, bytes, quality, fits, downscaled, width, height, kept};
  QString size = SizeLabelText(bytes, frmRessource_->Texts.kb, locale());
  if (downscaled) size += QString(" (%1 x %2)").arg(width).arg(height);
  labNewSize->setText(size);
  labJpgQual->setText(kept ? RunTexts().kept : QualityLabelText(quality));
  // Over the limit: both values in bold red, as red as the theme's background allows, and
  // said so to assistive technology.
  for (QLabel* label : {labNewSize, labJpgQual}) {
    // Within the limit the label takes its window's palette and font again (empty ones resolve
    // nothing of their own).
    QPalette palette;
    QFont font;
    if (!fits) {
      palette = label->parentWidget()->palette();
      palette.setColor(QPalette::WindowText, ReadableOn(palette, QColor(0xc0, 0, 0)));
      font = label->parentWidget()->font();
      font.setBold(true);
    }
    label->setPalette(palette);
    label->setFont(font);
    label->setAccessibleDescription(fits ? QString() : RunTexts().overLimit);
  }
  UpdateAccessibleTexts();
}

void TForm1::PreviewItem(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  Previewer().Request(item->text(0), ReadJobSettings());
  pbPreviewBusy->show();
}

void TForm1::RenderAndCompress() {
  if (previewed_.isEmpty()) return;
  Previewer().Request(previewed_, ReadJobSettings());
  pbPreviewBusy->show();
}

void TForm1::SchedulePreview(int delayMs) {
  if (LoadingSettings) return;  // the load previews once at its end
  previewDelay_->start(delayMs);
}

}  // namespace sw
