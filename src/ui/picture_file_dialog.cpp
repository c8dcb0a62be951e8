/*
 * Puts a preview label into Qt's file dialog and keeps it in step with both the current item and
 * the selection of the file views. Those signals all end in ShowPreview, which lets LoadPreview
 * decode the file and shows the image, or clears the label when there is none. LoadPreview asks
 * Qt's reader first and falls back to LoadPicture, and FitInto bounds the size on both paths.
 */
#include "ui/picture_file_dialog.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPixmap>

#include "base/file_name.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "ui/image_view.h"

namespace sw {
namespace {

constexpr int kPreviewSide = 220;

// Smaller pictures keep their size.
QImage FitInto(const QImage& image, QSize box) {
  // copy() gives the result pixels of its own, so it does not depend on how long the source's
  // buffer lives.
  if (image.width() <= box.width() && image.height() <= box.height()) return image.copy();
  return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

TPictureFileDialog::TPictureFileDialog(QWidget* parent, const QString& filter)
    : QFileDialog(parent, QString(), QString(), filter) {
  setObjectName("dlgAddFiles");
  // The preview lives in the dialog's own layout, which only Qt's dialog has.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  Preview = new QLabel(this);
  Preview->setObjectName("imgPreview");
  Preview->setFixedSize(kPreviewSide, kPreviewSide);
  Preview->setAlignment(Qt::AlignCenter);
  Preview->setFrameShape(QFrame::StyledPanel);
  // The label takes a new column right of the existing ones and spans all rows.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(Preview, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
  }
  connect(this, &QFileDialog::currentChanged, this, &TPictureFileDialog::ShowPreview);
  // A selection made by keyboard or by selectFile need not move the current item: the
  // preview follows the selection of the file views too.
  for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
    if (view->objectName() != "listView" && view->objectName() != "treeView") continue;
    if (view->selectionModel() == nullptr) continue;
    // Of several selected files the first is shown; with none, the empty name yields a null image
    // and clears the preview.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ShowPreview(selectedFiles().value(0)); });
  }
}

QStringList TPictureFileDialog::GetOpenFileNames(QWidget* parent, const QString& filter) {
  TPictureFileDialog dialog(parent, filter);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QImage TPictureFileDialog::LoadPreview(const QString& fileName, QSize box) {
  const QFileInfo info(fileName);
  if (!info.isFile() || !info.isReadable()) return {};
  QImageReader reader(fileName);
  reader.setAutoTransform(true);
  if (reader.canRead()) {
    QSize size = reader.size();
    if (size.isValid() && (size.width() > box.width() || size.height() > box.height())) {
      // A 4000 x 3000 file is read at 200 x 150 for a 200 x 200 box. size() is the stored size,
      // before any turning, so in a box that is not square FitInto may still have to shrink the
      // result.
      reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    // A failed read falls through to the program's own readers.
    if (!image.isNull()) return FitInto(image, box);
  }
  const std::string name = FileNameBytes(fileName);
  if (!IsSupportedExtension(UpperExtension(name))) return {};
  try {
    TBitmap32 picture;
    TimgData metadata;
    LoadPicture(name, false, picture, metadata);
    if (picture.Empty()) return {};
    return FitInto(AsQImage(picture), box);
  } catch (const std::exception&) {
    return {};  // a damaged file shows no preview; adding it reports the fault
  }
}

void TPictureFileDialog::ShowPreview(const QString& fileName) {
  const QImage image = LoadPreview(fileName, Preview->contentsRect().size());
  if (image.isNull()) {
    Preview->clear();
  } else {
    Preview->setPixmap(QPixmap::fromImage(image));
  }
}

}  // namespace sw
