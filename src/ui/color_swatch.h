#pragma once

#include <QColor>
#include <QLabel>

#include "pipeline/bitmap32.h"

class QColorDialog;

namespace sw {

// A small picture filled with one colour; its colour is that of its top-left pixel. Shows the
// hand cursor and reports clicks.
class TColorSwatch : public QLabel {
  Q_OBJECT

 public:
  explicit TColorSwatch(QWidget* parent = nullptr);

  TColor32 Color() const;
  void Fill(TColor32 color);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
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
