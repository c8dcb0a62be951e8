// The main window's side of the pipeline: loading a listed file and rendering its preview.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTreeWidgetItem>

#include "app/error_report.h"
#include "base/file_name.h"
#include "app/ressource.h"
#include "app/size_text.h"
#include "batch/job.h"
#include "pipeline/processing/size_search.h"
#include "ui/file_list_view.h"
#include "ui/frame_options.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/numeric_edit.h"
#include "ui/run_progress.h"
#include "ui/text_options.h"
#include "ui/wait_cursor.h"

namespace sw {

JobSettings TForm1::ReadJobSettings() const {
  JobSettings s;
  s.main = ReadMainSettings();
  s.frame = frmFrameOpt_->Settings();
  s.text = frmTextOpt_->Settings();
  s.fixedQuality = dfJPGQual->AsInteger();
  s.lastFrameSizes = frameWidths_.Last();
  return s;
}

TThreadPool& TForm1::Pool() {
  if (!pool_) pool_ = std::make_unique<TThreadPool>(ThreadBudget(mainSettings_.threads));
  return *pool_;
}

bool TForm1::PreviewFile(const QString& fileName, QTreeWidgetItem* item) {
  // The resampler, the colour conversion and the blurs split their work over the pool.
  const TThreadPool::Use threads(Pool());
  imgv1->Layers().Clear();  // the decoration windows forget their layers
  JobResult result = RunJob(FileNameBytes(fileName), ReadJobSettings(), JobKind::Preview,
                            [this](std::int64_t size, int quality) {
                              ShowResultLabels(size, quality);
                            });
  if (!result.known) {
    ReportError(frmRessource_->Texts.unknownExtension + QString::fromStdString(result.extension));
    return false;
  }
  if (!result.loaded) return false;
  if (item != nullptr) {
    item->setText(1, QString("%1 x %2").arg(result.sourceWidth).arg(result.sourceHeight));
    item->setText(2, FormatKB(FileSizeOf(FileNameBytes(fileName))));
  }
  // The decorations take their geometry from the prepared picture; the view then shows the
  // decoded file under them.
  imgv1->Bitmap() = std::move(result.canvas);
  if (cbFrame->isChecked()) frmFrameOpt_->DrawFrameLayers(imgv1);
  if (cbText->isChecked()) frmTextOpt_->DrawTextLayer(imgv1);
  imgv1->Bitmap() = std::move(result.shown);
  ShowResultLabels(result.Size(), result.quality, result.fits, result.downscaled, result.width,
                   result.height, result.kept);
  if (cbReduce->isChecked() && dfSizeKB->AsInteger() > 0 && !result.kept) {
    dfJPGQual->SetValue(result.quality);
  }
  imgv1->Changed();
  previewed_ = fileName;
  return true;
}

void TForm1::ShowResultLabels(std::int64_t bytes, int quality, bool fits, bool downscaled,
                              int width, int height, bool kept) {
  QString size = SizeLabelText(bytes, frmRessource_->Texts.kb);
  if (downscaled) size += QString(" (%1 x %2)").arg(width).arg(height);
  labNewSize->setText(size);
  labJpgQual->setText(kept ? RunTexts().kept : QualityLabelText(quality));
  // Over the limit: both values in red.
  const QString style = fits ? QString() : QString("color: #c00000; font-weight: bold;");
  labNewSize->setStyleSheet(style);
  labJpgQual->setStyleSheet(style);
}

void TForm1::PreviewItem(QTreeWidgetItem* item) {
  const TWaitCursor busy;
  if (item == nullptr) return;
  PreviewFile(item->text(0), item);
}

void TForm1::RenderAndCompress() {
  if (previewed_.isEmpty()) return;
  const TWaitCursor busy;
  QTreeWidgetItem* item = nullptr;
  for (int i = 0; i < lvFiles->topLevelItemCount() && item == nullptr; ++i) {
    if (lvFiles->topLevelItem(i)->text(0) == previewed_) item = lvFiles->topLevelItem(i);
  }
  PreviewFile(previewed_, item);
}

}  // namespace sw
