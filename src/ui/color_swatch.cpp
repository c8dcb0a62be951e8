/*
 * Implements a label that shows one colour and acts as a button, with helpers that let a colour
 * dialog change it. Fill stores the colour and renders it as a pixmap, and Color reads the stored
 * value back. Mouse and keyboard end in the clicked signal; the swatch opens no dialog itself, so
 * its owner connects that signal and may call ChooseSwatchColor.
 */
#include "ui/color_swatch.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include "ui/accessibility.h"

namespace sw {

TColorSwatch::TColorSwatch(QWidget* parent) : QLabel(parent) {
  InstallPressableAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFrameShape(QFrame::Box);
  setFixedSize(41, 17);
  Fill(color_);
}

TColor32 TColorSwatch::Color() const {
  return color_;
}

void TColorSwatch::Fill(TColor32 color) {
  color_ = color;
  // At least 1 x 1, because an empty contents area would give a null pixmap that cannot be filled.
  QPixmap pixmap(contentsRect().size().expandedTo(QSize(1, 1)));
  pixmap.fill(QColor::fromRgba(color));
  setPixmap(pixmap);
  setAccessibleDescription(QColor::fromRgb(color & 0x00FFFFFFu).name());
}

void TColorSwatch::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) emit clicked();
}

void TColorSwatch::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit clicked();
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

void TColorSwatch::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  PaintFocusFrame(*this);
}

void TColorSwatch::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // The pixmap does not stretch with the label, so it is made anew for the new size.
  Fill(color_);
}

bool ChooseSwatchColor(QColorDialog& dialog, TColorSwatch& swatch) {
  dialog.setCurrentColor(QColor::fromRgb(swatch.Color() & 0x00FFFFFFu));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QColor chosen = dialog.selectedColor();
  if (!chosen.isValid()) return false;
  // Forces full opacity: a chosen 1a2b3c is stored as FF1A2B3C.
  swatch.Fill(0xFF000000u | (chosen.rgb() & 0x00FFFFFFu));
  return true;
}

QColorDialog* MakeColorDialog(QWidget* parent) {
  auto* dialog = new QColorDialog(parent);
  dialog->setObjectName("ColorDialog1");
  dialog->setOption(QColorDialog::DontUseNativeDialog);
  return dialog;
}

}  // namespace sw
