/*
 * Makes plain labels and swatches usable without a mouse, and supplies colour and text helpers for
 * readable, speakable controls. Qt asks the installed factory for an accessible object by class
 * name; the objects returned here add a name and a press action that is sent back to the widget as
 * a queued call. TClickLabel brings mouse, keyboard and that press action together in Activate,
 * which runs onClick. The contrast functions build on one another, from linear channel values to
 * luminance, ratio and finally the choice of a colour.
 */
#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <cmath>

#include "app/error_report.h"

namespace sw {
namespace {

// A label or swatch seen as a push button: its name is its accessible name, else its caption.
class TPressableAccessible : public QAccessibleWidget {
 public:
  explicit TPressableAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) {
      if (const auto* label = qobject_cast<const QLabel*>(widget()))
        text = PlainCaption(label->text());
    }
    return text;
  }
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      // Queued, so the request of the assistive technology returns before the handler runs. The
      // slot is found by its name in text, so the widget classes served here must keep a slot
      // called Activate.
      QMetaObject::invokeMethod(widget(), "Activate", Qt::QueuedConnection);
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

// A button of an exclusive group (the text's position) is one choice of several, as a radio
// button is; named by its hint when it shows only a picture.
class TChoiceAccessible : public QAccessibleWidget {
 public:
  explicit TChoiceAccessible(QAbstractButton* button)
      : QAccessibleWidget(button, QAccessible::RadioButton) {}

  // The cast holds because the constructor accepts nothing but a QAbstractButton.
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) text = PlainCaption(button()->text());
    if (t == QAccessible::Name && text.isEmpty()) text = button()->toolTip();
    return text;
  }
  QAccessible::State state() const override {
    // QAccessibleWidget knows nothing of a button's check mark, so both flags are added here.
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isChecked();
    return s;
  }
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      // The button's own click slot also applies the exclusive group's rule, which setting the
      // state by hand in the accessible object would not show to click handlers.
      QMetaObject::invokeMethod(button(), "click", Qt::QueuedConnection);
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

// Qt calls this with the class name from the meta-object, so the names include the namespace, and
// renaming a class means changing its string here. A null result leaves the object to Qt's other
// factories and defaults, as for a tool button outside an exclusive group.
QAccessibleInterface* PressableFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("QToolButton")) {
    auto* button = qobject_cast<QToolButton*>(object);
    if (button != nullptr && button->group() != nullptr && button->group()->exclusive()) {
      return new TChoiceAccessible(button);
    }
    return nullptr;
  }
  if (className == QLatin1String("sw::TImgView32") && object != nullptr && object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
  }
  if ((className == QLatin1String("sw::TClickLabel") ||
       className == QLatin1String("sw::TColorSwatch")) &&
      object != nullptr && object->isWidgetType()) {
    return new TPressableAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

// Undoes the sRGB transfer curve for one channel from 0 to 1: 0.5 becomes about 0.214. Luminance
// is only a valid weighted sum on such linear values.
double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double Luminance(const QColor& c) {
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

// Channel by channel, t = 0 gives a and t = 1 gives b; alpha is not carried over.
QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  InstallPressableAccessibility();
  // A label takes no focus by default, and without it no key press would arrive.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void TClickLabel::Activate() {
  // An unset onClick is allowed and makes a press do nothing.
  if (onClick) RunGuarded(onClick);
}

void TClickLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) Activate();
}

void TClickLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Activate();
      return;
    default:
      // Other keys go on to the base class, which lets the parent have them.
      QLabel::keyPressEvent(event);
  }
}

void TClickLabel::paintEvent(QPaintEvent* event) {
  // The text is drawn first so that the frame lies on top of it.
  QLabel::paintEvent(event);
  PaintFocusFrame(*this);
}

void InstallPressableAccessibility() {
  // A static local is initialised once, so each widget's constructor can call this without
  // registering the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(PressableFactory);
    return true;
  }();
  (void)installed;
}

void PaintFocusFrame(QWidget& widget) {
  if (!widget.hasFocus()) return;
  QPainter painter(&widget);
  QPen pen(widget.palette().color(QPalette::Highlight), 2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  // The pen is 2 wide and centred on its line, so an inset of 1 keeps the whole stroke inside: on
  // a widget 41 wide the strokes cover 0 to 2 and 39 to 41.
  painter.drawRect(QRectF(widget.rect()).adjusted(1, 1, -1, -1));
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // The larger luminance goes on top, so the order of the arguments does not matter. Black on
  // white gives 1.05 / 0.05 = 21, equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QPalette& palette, QColor wanted) {
  const QColor background = palette.color(QPalette::Window);
  const QColor text = palette.color(QPalette::WindowText);
  constexpr double kBodyText = 4.5;
  // Tenths of the way to the text colour, which the theme made readable on its background.
  for (int step = 0; step < 10; ++step) {
    // Step 0 tests the wanted colour unchanged, step 3 has gone 30% of the way. If even 90% is not
    // enough, the text colour itself is returned without a test.
    const QColor mixed = Mix(wanted, text, step / 10.0);
    if (ContrastRatio(mixed, background) >= kBodyText) return mixed;
  }
  return text;
}

QString WithShortcut(const QString& hint, const QKeySequence& shortcut) {
  const QString keys = shortcut.toString(QKeySequence::NativeText);
  // An empty shortcut would otherwise leave empty brackets behind the hint.
  if (keys.isEmpty() || hint.contains(keys)) return hint;
  // A sentence keeps its full stop at the end: "Add pictures to the list (Ctrl+O)."
  if (hint.endsWith('.')) return QString("%1 (%2).").arg(hint.chopped(1), keys);
  return QString("%1 (%2)").arg(hint, keys);
}

QString PlainCaption(QString caption) {
  // "&&" stands for an ampersand of the text.
  caption.replace("&&", QChar(0x1));
  // Double ampersands are parked as character 1 by now, so only mnemonic marks go: "Save &&
  // &Close:" ends as "Save & Close".
  caption.remove('&');
  caption.replace(QChar(0x1), '&');
  // Trimmed before the loop, since a space at the end would hide the colon, and again afterwards
  // for "Name :".
  caption = caption.trimmed();
  while (caption.endsWith(':') || caption.endsWith('.') || caption.endsWith(QChar(0x2026))) {
    caption.chop(1);
  }
  return caption.trimmed();
}

}  // namespace sw
