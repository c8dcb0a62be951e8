#pragma once

#include <QColor>
#include <QKeySequence>
#include <QLabel>
#include <QString>
#include <functional>

class QPalette;

namespace sw {

// A label that acts as a button: the sharpen amount and the quality open their fields on a
// click, on Space or Return when it has the focus, and on the press action of assistive
// technology, which sees it as a button (a label that takes the focus would read as text).
class TClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TClickLabel(const QString& text, QWidget* parent = nullptr);
  std::function<void()> onClick;

 public slots:
  void Activate();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// Lets assistive technology see TClickLabel and TColorSwatch as buttons with a press action
// (their Activate slot), the preview (TImgView32) as a picture, and tool buttons of an exclusive
// group as radio buttons. Installed once; the
// widgets' constructors call it.
void InstallPressableAccessibility();

// A frame in the palette's highlight colour around a widget that has the keyboard focus and
// draws no focus of its own (labels, swatches, the preview).
void PaintFocusFrame(QWidget& widget);

// The colour wanted (the red of "over the limit") as close as it can stay to itself while it
// reads against the palette's window colour with the contrast of body text (4.5:1): mixed
// toward the palette's text colour until it does, so that a dark or high-contrast theme keeps
// it readable.
QColor ReadableOn(const QPalette& palette, QColor wanted);
// The contrast ratio of two colours (1 to 21) from their relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);

// "Zoom in (Ctrl++)": a hint followed by its shortcut in the platform's words; a hint that
// already names it stays as it is.
QString WithShortcut(const QString& hint, const QKeySequence& shortcut);

// The caption of a control as read out: without the mnemonic's "&" and the closing ":" or
// "...".
QString PlainCaption(QString caption);

}  // namespace sw
