// The main window's side of the pipeline: loading a listed file and rendering its preview.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTreeWidgetItem>

#include "app/error_report.h"
#include "app/ressource.h"
#include "app/size_text.h"
#include "pipeline/processing/compress.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/processing/size_search.h"
#include "ui/file_list_view.h"
#include "ui/frame_options.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/numeric_edit.h"
#include "ui/text_options.h"
#include "ui/wait_cursor.h"

namespace sw {

void TForm1::LoadPicture(const QString& fileName) {
  imgv1->Layers().Clear();  // the decoration windows forget their layers
  TBitmap32 loaded;
  TimgData metadata;
  const LoadResult result = sw::LoadPicture(fileName.toStdString(), InternalJpeg, loaded, metadata);
  HasExif = result.hasExif;
  Metadata = std::move(metadata);
  if (!result.known) {
    ReportError(Str1 + QString::fromStdString(result.extension));
    return;
  }
  SourcePicture = std::move(loaded);
}

void TForm1::PreviewItem(QTreeWidgetItem* item, bool preview) {
  const TWaitCursor busy;
  if (item == nullptr) return;
  const QString caption = item->text(0);
  LoadPicture(caption);
  if (SourcePicture.Empty()) return;
  item->setText(1, QString("%1 x %2").arg(SourcePicture.Width()).arg(SourcePicture.Height()));
  item->setText(2, FormatKB(FileSizeOf(caption.toStdString())));
  RenderAndCompress(preview);
}

PrepareOptions TForm1::ReadPrepareOptions() const {
  PrepareOptions options;
  options.resize = cbResize->isChecked();
  options.width = dfWidth->AsInteger();
  options.height = dfHeight->AsInteger();
  options.frame = cbFrame->isChecked();
  options.frameInside = frmFrameOpt_->cbFrameInside->isChecked();
  options.sharpen = tbSharpen->value();
  return options;
}

void TForm1::RenderAndCompress(bool preview) {
  if (SourcePicture.Empty()) return;
  const PrepareOptions prepare = ReadPrepareOptions();
  const FrameSizer sizer = [this](const TBitmap32& picture) {
    frmFrameOpt_->ComputeFrameSizes(picture);
    return frmFrameOpt_->BigFrameSize;
  };
  imgv1->Bitmap() = PrepareCanvas(SourcePicture, prepare, sizer);
  // The decorations take their geometry from the picture now in the view.
  if (cbFrame->isChecked()) frmFrameOpt_->DrawFrameLayers(imgv1);
  if (cbText->isChecked()) frmTextOpt_->DrawTextLayer(imgv1);
  if (!preview) {
    // A batch run encodes the decorations with the picture.
    TBitmap32 flat;
    imgv1->PaintTo(flat);
    imgv1->Layers().Clear();
    imgv1->Bitmap() = std::move(flat);
  }

  CompressOptions options;
  options.limit = {cbReduce->isChecked(), dfSizeKB->AsInteger(), dfJPGQual->AsInteger()};
  options.retainExif = cbExif->isChecked();
  options.internalJpeg = InternalJpeg;
  const std::string workFile = WorkFilePath();
  const CompressResult result =
      CompressToWorkFile(imgv1->Bitmap(), Metadata, HasExif, options, workFile,
                         [this](std::int64_t size, int quality) {
                           labNewSize->setText(SizeLabelText(size, Str2));
                           labJpgQual->setText(QualityLabelText(quality));
                         });
  if (options.limit.Applies()) dfJPGQual->SetValue(result.quality);
  imgv1->Changed();
  if (preview) QFile::remove(QString::fromStdString(workFile));
}

}  // namespace sw
