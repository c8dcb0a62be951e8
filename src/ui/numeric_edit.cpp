/*
 * Implements a line edit whose text keeps the shape of a number with a fixed count of decimals.
 * The text itself is the stored value: Value parses it and FormatValue writes it, both with the
 * widget's locale. Typed, pasted and input method characters pass one at a time through
 * ProcessKey, which edits around the decimal separator. Text changes reach the listeners through
 * NotifyChange unless a SuppressChange scope is open; code that edits inside such a scope has to
 * report the change afterwards. Gaining focus removes the group separators, and losing it can
 * bring them back.
 */
#include "ui/numeric_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/error_report.h"
#include "base/error.h"

namespace sw {
namespace {

// These are the control characters a keyboard yields for the keys; keyPressEvent maps the
// clipboard shortcuts to them, so keyPress listeners see those as characters too.
constexpr QChar kBackspace(8);
constexpr QChar kEscape(27);
constexpr QChar kCopy(3);
constexpr QChar kPaste(22);
constexpr QChar kCut(24);

// Holds change notifications back for as long as it lives, also when an exception leaves.
class SuppressChange {
 public:
  // A counter, unlike a flag, lets scopes nest: notifications resume only when the outermost one
  // ends.
  explicit SuppressChange(int& counter) : counter_(counter) { ++counter_; }
  ~SuppressChange() { --counter_; }
  SuppressChange(const SuppressChange&) = delete;
  SuppressChange& operator=(const SuppressChange&) = delete;

 private:
  int& counter_;
};

// Adds one to a string of decimal digits.
void Increment(QString& digits) {
  for (qsizetype i = digits.size() - 1; i >= 0; --i) {
    if (digits[i] != QLatin1Char('9')) {
      digits[i] = QChar(digits[i].unicode() + 1);
      return;
    }
    digits[i] = QLatin1Char('0');
  }
  // Reached only when each digit was a 9: 999 has become 000 and now grows to 1000.
  digits.prepend(QLatin1Char('1'));
}

// The magnitude as integer digits and exactly `decimals` decimals. The value is first read as
// its 15 significant digits, so that 2.675 rounds to 2.68 as the user wrote it rather than by
// its binary neighbour; the last kept digit is then rounded half away from zero.
void SplitRounded(double magnitude, int decimals, QString& integer, QString& fraction) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
  const QString text = QString::fromLatin1(buffer);
  const qsizetype e = text.indexOf(QLatin1Char('e'));
  // Skips the character at index 1, the decimal point, whatever the C locale writes there. 2.675
  // gives the digits 267500000000000 and point = 1.
  const QString digits = text.left(1) + text.mid(2, e - 2);
  const int point = text.mid(e + 1).toInt() + 1;  // digits before the decimal point
  if (point <= 0) {
    integer = QStringLiteral("0");
    // 0.05 is printed as 5.0...e-02, so point is -1 and one zero goes in front: the fraction
    // starts 05.
    fraction = QString(-point, QLatin1Char('0')) + digits;
  } else if (point >= digits.size()) {
    // From 15 integer digits on, no decimals are known; 1e15 has point = 16 and gets one zero
    // appended.
    integer = digits + QString(point - digits.size(), QLatin1Char('0'));
    fraction.clear();
  } else {
    integer = digits.left(point);
    fraction = digits.mid(point);
  }
  // Padding to one digit more than is kept guarantees that the rounding digit read next exists,
  // even when the fraction is empty.
  fraction = fraction.leftJustified(decimals + 1, QLatin1Char('0'));
  const bool roundUp = fraction[decimals] >= QLatin1Char('5');
  // Integer and decimals are joined so that a carry can cross the point. 9.996 with two decimals
  // becomes 999, then 1000, and is cut from the right into 10 and 00.
  QString all = integer + fraction.left(decimals);
  if (roundUp) Increment(all);
  integer = all.left(all.size() - decimals);
  fraction = all.right(decimals);
  while (integer.size() > 1 && integer[0] == QLatin1Char('0')) integer.remove(0, 1);
  if (integer.isEmpty()) integer = QStringLiteral("0");
}

QString Grouped(const QString& integer, QChar separator) {
  QString out;
  for (qsizetype i = 0; i < integer.size(); ++i) {
    // Counts the digits still to come: 1234567 gets separators before the 2 and the 5, with 6 and
    // 3 digits left.
    if (i > 0 && (integer.size() - i) % 3 == 0) out += separator;
    out += integer[i];
  }
  return out;
}

bool IsNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

TFnpNumericEdit::TFnpNumericEdit(QWidget* parent) : QLineEdit(parent) {
  setAcceptDrops(false);  // a drop would bypass the typing rules
  setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(this, &QLineEdit::textChanged, this, &TFnpNumericEdit::TextChanged);
  {
    SuppressChange quiet(suppressChange_);
    displayMask_ = QStringLiteral("0.00");
    // The connection above is already live, hence the quiet scope. A number must be in place
    // before UpdateDisplayMask, which parses the current text and would throw on an empty one.
    setText(FormatValue(0));
  }
  UpdateDisplayMask(false);
  resize(73, sizeHint().height());
}

QSize TFnpNumericEdit::sizeHint() const {
  return {73, QLineEdit::sizeHint().height()};
}

QChar TFnpNumericEdit::DecimalSeparator() const {
  const QString s = locale().decimalPoint();
  return s.isEmpty() ? QLatin1Char('.') : s[0];
}

QChar TFnpNumericEdit::GroupSeparator() const {
  const QString s = locale().groupSeparator();
  // A locale without its own group separator gets one that typing cannot produce.
  if (s.isEmpty() || s[0] == DecimalSeparator()) return QChar(0x00A0);
  return s[0];
}

double TFnpNumericEdit::TextToValue(const QString& text) const {
  QString plain = text;
  plain.remove(GroupSeparator());
  bool ok = false;
  QLocale numbers = locale();
  // Group separators were removed above, including the substitute one QLocale does not know, so
  // the parser need not accept any.
  numbers.setNumberOptions(QLocale::RejectGroupSeparator);
  const double value = numbers.toDouble(plain, &ok);
  // The finite check also turns away texts such as "inf" and "nan", which QLocale parses
  // successfully.
  if (!ok || !std::isfinite(value)) {
    throw Error("'" + text.toStdString() + "' is not a valid floating point value");
  }
  return value;
}

QString TFnpNumericEdit::FormatValue(double value) const {
  QString integer, fraction;
  SplitRounded(std::fabs(value), decimals_, integer, fraction);
  const QString all = integer + fraction;
  // Tested on the rounded digits, so -0.001 with two decimals shows as 0.00 and not as -0.00.
  const bool zero = std::all_of(all.begin(), all.end(), [](QChar c) { return c == u'0'; });
  // The comma in the mask is only a flag; the character shown comes from the locale.
  if (displayMask_.contains(QLatin1Char(','))) integer = Grouped(integer, GroupSeparator());
  QString text = (value < 0 && !zero) ? QStringLiteral("-") + integer : integer;
  if (decimals_ > 0) text += DecimalSeparator() + fraction;
  return text;
}

double TFnpNumericEdit::Value() const {
  return TextToValue(text());
}

void TFnpNumericEdit::SetValue(double value) {
  const QString formatted = FormatValue(value);
  // Skipping an equal text leaves caret and selection alone, which setText would reset.
  if (formatted != text()) setText(formatted);
}

int TFnpNumericEdit::AsInteger() const {
  // Cuts towards zero, so -2.7 gives -2. The limits are checked before the cast because converting
  // an out-of-range double to int is undefined. Throws, like Value, when the text is no number.
  const double whole = std::trunc(Value());
  if (whole <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (whole >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(whole);
}

void TFnpNumericEdit::SetAsInteger(int value) {
  setText(FormatValue(value));
}

void TFnpNumericEdit::SetDecimals(int decimals) {
  // Must be set before the text is formatted again. Lowering it rounds the text itself, so the
  // dropped decimals do not come back when it is raised.
  decimals_ = std::clamp(decimals, 0, 9);
  UpdateDisplayMask(false);
}

void TFnpNumericEdit::SetAlignment(Qt::Alignment horizontal) {
  QLineEdit::setAlignment((horizontal & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

void TFnpNumericEdit::UpdateDisplayMask(bool withThousands) {
  displayMask_ = QStringLiteral("0");
  if (withThousands) displayMask_ += QLatin1Char(',');
  if (decimals_ > 0) displayMask_ += QLatin1Char('.') + QString(decimals_, QLatin1Char('0'));
  SuppressChange quiet(suppressChange_);
  // Throws when the current text is no number, which is why the focus handlers call this inside
  // RunGuarded.
  SetTextAndCaret(FormatValue(TextToValue(text())), cursorPosition());
}

void TFnpNumericEdit::SetTextAndCaret(const QString& newText, int caret) {
  if (newText != text()) setText(newText);
  // Comes after setText, which moves the caret to the end. Callers may pass a caret outside the
  // text, as ToggleSign does with -1.
  setCursorPosition(std::clamp(caret, 0, static_cast<int>(newText.size())));
}

void TFnpNumericEdit::TextChanged() {
  if (suppressChange_ == 0) NotifyChange();
}

void TFnpNumericEdit::NotifyChange() {
  // Counted so that NotifyIfUnnoticed can tell whether an action has already reported its change.
  ++notifications_;
  // A text put in from outside may be no number; that is reported, never thrown into Qt.
  RunGuarded([this] {
    emit change();
    // Read after the change handlers have run, so a text they corrected is judged by its new
    // value.
    const double value = Value();
    if (minValue_ <= value && value <= maxValue_) emit validChange();
  });
}

// Deleting a selection runs without notifications; when nothing later in the same action
// reported the change, the listeners still hear of it once.
void TFnpNumericEdit::NotifyIfUnnoticed(const QString& before, int notificationsBefore) {
  if (text() != before && notifications_ == notificationsBefore) NotifyChange();
}

void TFnpNumericEdit::DeleteChar(bool backspace) {
  QString t = text();
  const int len = static_cast<int>(t.size());
  const int index = backspace ? cursorPosition() - 1 : cursorPosition();
  if (index < 0 || index >= len) return;
  if (decimals_ > 0) {
    // Index of the decimal separator: 2 in "12.34" with two decimals. Backspace behind the 3 there
    // gives "12.40".
    const int separator = len - decimals_ - 1;
    if (index > separator) {  // later decimals move left, the last becomes 0
      t.remove(index, 1);
      SetTextAndCaret(t + QLatin1Char('0'), index);
    } else if (index == separator) {
      // The separator is never deleted; the caret just steps over it.
      setCursorPosition(backspace ? separator : separator + 1);
    } else if (separator == 2 && t[0] == QLatin1Char('-') && index == 1) {
      // The last integer digit becomes 0 instead of vanishing: "-5.00" turns into "-0.00", and in
      // the next branch "5.00" into "0.00".
      t[1] = QLatin1Char('0');
      SetTextAndCaret(t, 1);
    } else if (separator == 1) {
      t[0] = QLatin1Char('0');
      SetTextAndCaret(t, 1);
    } else {
      SetTextAndCaret(t.remove(index, 1), index);
    }
    return;
  }
  if (len == 2 && t[0] == QLatin1Char('-') && index == 1) {
    SetTextAndCaret(QStringLiteral("-0"), 1);
  } else if (len == 1) {
    SetTextAndCaret(QStringLiteral("0"), 1);
  } else {
    SetTextAndCaret(t.remove(index, 1), index);
  }
}

void TFnpNumericEdit::DeleteSelection() {
  // Leaves reporting to the caller, since the deletion may take many steps or be the first half of
  // a replacement.
  SuppressChange quiet(suppressChange_);
  if (!hasSelectedText()) return;
  const qsizetype count = selectedText().size();
  setCursorPosition(selectionEnd());
  // Repeated backspaces keep the number's shape: with "12.34" fully selected, five of them pass
  // through "12.30", "12.00" and "1.00" to "0.00".
  for (qsizetype i = 0; i < count; ++i) DeleteChar(true);
}

void TFnpNumericEdit::ToggleSign() {
  const QString t = text();
  const int caret = cursorPosition();
  if (t.contains(QLatin1Char('-'))) {
    SetTextAndCaret(t.mid(1), caret - 1);
  } else {
    SetTextAndCaret(QLatin1Char('-') + t, caret + 1);
  }
}

void TFnpNumericEdit::KeyPress(QChar key) {
  ProcessKey(key, Source::Typed);
}

void TFnpNumericEdit::ProcessKey(QChar key, Source source) {
  const QString before = text();
  const int notificationsBefore = notifications_;
  // Listeners receive a pointer and may replace the character, or set it to null to swallow it.
  emit keyPress(&key);
  if (key.isNull() || isReadOnly()) return;
  if (source == Source::Typed) {
    if (key == kCopy) return Copy();
    if (key == kPaste) return Paste();
    if (key == kCut) return Cut();
  }
  const QChar separator = DecimalSeparator();
  const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
  // Other characters are dropped, group separators among them, so a pasted "1,234" is entered as
  // 1234 where the comma groups digits.
  if (!(key == kBackspace || key == QLatin1Char('-') || digit || key == separator)) return;

  if (key == separator) {
    // A typed separator only moves the caret, so the selected text is kept.
    if (hasSelectedText()) setCursorPosition(selectionStart());
  } else if (key != kBackspace && hasSelectedText()) {
    DeleteSelection();
  }
  const bool hasMinus = text().contains(QLatin1Char('-'));
  // A 0 in front of the number would only add a leading zero.
  if (key == QLatin1Char('0') && cursorPosition() == 0) key = QChar();
  if (key == separator && decimals_ == 0) key = QChar();
  if (key == QLatin1Char('-')) {
    // The minus works from any caret position and toggles: 5 becomes -5 and then 5 again. It is
    // ignored when the minimum is not negative.
    if (minValue_ < 0) ToggleSign();
    key = QChar();
  }
  // Nothing can be typed after the last decimal.
  if (cursorPosition() == text().size() && decimals_ > 0 && key != kBackspace && key != separator) {
    key = QChar();
  }
  if (key == separator) {
    // Goes to the first decimal: in "12.34" with two decimals that is 5 - 2 = 3.
    setCursorPosition(static_cast<int>(text().size()) - decimals_);
    key = QChar();
  }
  if (hasMinus && cursorPosition() == 0) setCursorPosition(1);

  if (key == kBackspace) {
    if (hasSelectedText()) {
      DeleteSelection();
    } else {
      DeleteChar(true);
    }
  } else if (!key.isNull()) {
    HandleDigit(key, hasMinus);
  }
  NotifyIfUnnoticed(before, notificationsBefore);
}

void TFnpNumericEdit::HandleDigit(QChar key, bool hasMinus) {
  QString t = text();
  const int caret = cursorPosition();
  const int len = static_cast<int>(t.size());
  const bool zero = key == QLatin1Char('0');
  // A leading 0 of the integer part is replaced rather than pushed right.
  if (caret <= 2 && hasMinus && len >= 2 && t[1] == QLatin1Char('0')) {
    // Typing 5 into "-0.00" at caret 1 or 2 gives "-5.00".
    t[1] = key;
    SetTextAndCaret(t, 2);
    if (zero && decimals_ == 0) NotifyChange();
    return;
  }
  if (caret <= 1 && len >= 1 && t[0] == QLatin1Char('0')) {
    t[0] = key;
    SetTextAndCaret(t, 1);
    // Replacing 0 with 0 leaves the text equal, so Qt sends no textChanged and the listeners are
    // told by hand.
    if (zero) NotifyChange();
    return;
  }
  if (decimals_ > 0 && caret >= len - decimals_) {  // decimals are overwritten
    // In "12.34", a 7 typed at caret 3 gives "12.74"; at caret 2, before the separator, it is
    // inserted below as "127.34".
    if (caret < len) t[caret] = key;
    SetTextAndCaret(t, caret + 1);
    return;
  }
  t.insert(caret, key);
  SetTextAndCaret(t, caret + 1);
}

void TFnpNumericEdit::Copy() {
  QLineEdit::copy();
}

void TFnpNumericEdit::Cut() {
  if (!hasSelectedText() || isReadOnly()) return;
  const QString before = text();
  const int notificationsBefore = notifications_;
  // Must precede the deletion, which clears the selection.
  QGuiApplication::clipboard()->setText(selectedText());
  DeleteSelection();
  NotifyIfUnnoticed(before, notificationsBefore);
}

void TFnpNumericEdit::Paste() {
  if (isReadOnly()) return;
  const QString before = text();
  const int notificationsBefore = notifications_;
  DeleteSelection();
  // Each character as if typed; line breaks and control characters in the clipboard must not
  // press dialog buttons or start another paste.
  const QString pasted = QGuiApplication::clipboard()->text();
  // Pasting "12.5" over a fully selected "0.00" goes through "1.00" and "12.00", steps over the
  // point and ends at "12.50".
  for (const QChar c : pasted) ProcessKey(c, Source::Pasted);
  NotifyIfUnnoticed(before, notificationsBefore);
}

void TFnpNumericEdit::HandDialogKey(int qtKey) {
  QWidget* container = parentWidget();
  if (container == nullptr) return;
  // Sent to the container, the key travels up to the dialog, which presses its default or
  // cancel button.
  QKeyEvent dialogKey(QEvent::KeyPress, qtKey, Qt::NoModifier);
  QCoreApplication::sendEvent(container, &dialogKey);
}

void TFnpNumericEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  event->accept();
  QChar typed;
  if (event->matches(QKeySequence::Copy)) {
    typed = kCopy;
  } else if (event->matches(QKeySequence::Paste)) {
    typed = kPaste;
  } else if (event->matches(QKeySequence::Cut)) {
    typed = kCut;
  } else if (key == Qt::Key_Delete) {
    if (!isReadOnly()) {
      if (hasSelectedText()) {
        DeleteSelection();
        // DeleteSelection is silent, so the change is reported here; DeleteChar reports through
        // textChanged.
        NotifyChange();
      } else {
        DeleteChar(false);
      }
    }
    emit keyDown(key, modifiers);
    return;
  }
  emit keyDown(key, modifiers);
  if (!typed.isNull()) return ProcessKey(typed, Source::Typed);
  if (event->matches(QKeySequence::SelectAll)) return selectAll();
  if (IsNavigationKey(key)) return QLineEdit::keyPressEvent(event);
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    HandDialogKey(key);
    // Does not edit the text: keyPress listeners get to see Escape, then ProcessKey discards it.
    if (key == Qt::Key_Escape) ProcessKey(kEscape, Source::Typed);
    return;
  }
  // Control combinations type nothing; in particular undo must not restore a shapeless text.
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return;
  if (key == Qt::Key_Backspace) return ProcessKey(kBackspace, Source::Typed);
  const QString text = event->text();
  // Keys without text are left unaccepted, so the parent widget can handle them.
  if (text.isEmpty()) return event->ignore();
  for (const QChar c : text) ProcessKey(c, Source::Typed);
}

void TFnpNumericEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Done before selecting, because a new text would drop the selection.
  RunGuarded([this] { UpdateDisplayMask(false); });
  if (!autoSelect_) {
    deselect();
  } else if (event->reason() != Qt::MouseFocusReason) {
    selectAll();
  }
  emit enter();
}

void TFnpNumericEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  RunGuarded([this] {
    UpdateDisplayMask(thousends_);
    // Equal bounds mean that no range is set, so no entry is called invalid.
    if (minValue_ != maxValue_) {
      const double value = Value();
      if (value < minValue_ || value > maxValue_) emit invalidEntry();
    }
  });
  emit exit();
}

void TFnpNumericEdit::contextMenuEvent(QContextMenuEvent* event) {
  // Our own menu: the standard one would cut, paste and undo past the typing rules.
  QMenu menu(this);
  const bool editable = !isReadOnly();
  const auto add = [&](const QString& text, bool enabled, auto slot) {
    QAction* action = menu.addAction(text);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, slot);
  };
  add(tr("Cu&t"), editable && hasSelectedText(), [this] { Cut(); });
  add(tr("&Copy"), hasSelectedText(), [this] { Copy(); });
  add(tr("&Paste"), editable && !QGuiApplication::clipboard()->text().isEmpty(),
      [this] { Paste(); });
  add(tr("Delete"), editable && hasSelectedText(), [this] {
    DeleteSelection();
    NotifyChange();
  });
  menu.addSeparator();
  add(tr("Select All"), true, [this] { selectAll(); });
  menu.exec(event->globalPos());
}

void TFnpNumericEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button would paste the X11 selection unchecked.
  if (event->button() == Qt::MiddleButton) return event->accept();
  QLineEdit::mouseReleaseEvent(event);
}

void TFnpNumericEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() != QEvent::LocaleChange || locale() == shownLocale_) return;
  // Read the number with the separators it was written with, then show it in the new ones.
  QString plain = text();
  plain.remove(shownLocale_.groupSeparator());
  bool ok = false;
  const double value = shownLocale_.toDouble(plain, &ok);
  // Updated even when the text could not be read, so the next change starts from the current
  // locale. A German "1.234,50" is read as 1234.5 and rewritten with the new separators.
  shownLocale_ = locale();
  if (!ok) return;
  SuppressChange quiet(suppressChange_);
  SetTextAndCaret(FormatValue(value), cursorPosition());
}

void TFnpNumericEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Committed text counts as pasted, so control characters in it cannot trigger clipboard actions.
  for (const QChar c : event->commitString()) ProcessKey(c, Source::Pasted);
  event->accept();
}

}  // namespace sw
