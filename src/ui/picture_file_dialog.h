#pragma once

#include <QFileDialog>
#include <QImage>

class QLabel;

namespace sw {

// The "Add Files" dialog: Qt's own file dialog (the same on every desktop) with a preview of
// the picture under the cursor beside the list. The filter comes from the caller.
class TPictureFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  TPictureFileDialog(QWidget* parent, const QString& filter);

  // The picture files the user chose; empty when the dialog was cancelled.
  static QStringList GetOpenFileNames(QWidget* parent, const QString& filter);

  // A picture scaled to fit box, turned upright; a null image when the file gives none.
  // Qt's readers come first (they decode JPEG at a reduced scale); the program's own
  // readers take what Qt cannot read.
  static QImage LoadPreview(const QString& fileName, QSize box);

  QLabel* Preview;

 private:
  void ShowPreview(const QString& fileName);
};

}  // namespace sw
