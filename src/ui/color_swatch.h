#pragma once

#include <QColor>
#include <QLabel>

#include "pipeline/bitmap32.h"

class QColorDialog;

namespace sw {

// A small picture filled with one colour; its colour is that of its top-left pixel. Shows the
// hand cursor and reports clicks, and Space or Return while it has the focus; assistive
// technology sees a button named by its label (or its own name) and told the colour ("#1a2b3c").
class TColorSwatch : public QLabel {
  Q_OBJECT

 public:
  explicit TColorSwatch(QWidget* parent = nullptr);

  TColor32 Color() const;
  void Fill(TColor32 color);

 signals:
  void clicked();

 public slots:
  void Activate() { emit clicked(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TColor32 color_ = 0xFF000000;
};

// The colour choice of the option windows: the dialog preset to the swatch's colour without its
// alpha; on confirmation the swatch takes the chosen colour as an opaque colour and true is
// returned. Cancelling changes nothing.
bool ChooseSwatchColor(QColorDialog& dialog, TColorSwatch& swatch);

// A colour dialog for the option windows (Qt's own, the same on every platform).
QColorDialog* MakeColorDialog(QWidget* parent);

}  // namespace sw
