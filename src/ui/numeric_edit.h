#pragma once

#include <QLineEdit>
#include <QLocale>
#include <QString>

namespace sw {

// The single-line input of every numeric option. The text is the only store of the number and
// keeps a fixed shape while the user types: an optional "-", the integer digits and, with
// decimals, the locale's decimal separator followed by exactly Decimals() digits. Digits typed in
// the integer part are inserted, digits in the decimal part overwrite, "-" toggles the sign and
// the separator key jumps to the decimals. Separators are those of the widget's locale().
class TFnpNumericEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
  Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
  Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
  Q_PROPERTY(double Value READ Value WRITE SetValue)
  Q_PROPERTY(bool Thousends READ Thousends WRITE SetThousends)

 public:
  explicit TFnpNumericEdit(QWidget* parent = nullptr);

  // The number the text stands for; throws sw::Error when the text is not a number.
  double Value() const;
  // Formats the value with DisplayMask(); the text changes only when the result differs.
  void SetValue(double value);
  // The value truncated toward zero.
  int AsInteger() const;
  void SetAsInteger(int value);

  int Decimals() const { return decimals_; }
  // Clamped to 0..9; reformats the text without thousands separators, even when unchanged.
  void SetDecimals(int decimals);
  double MinValue() const { return minValue_; }
  void SetMinValue(double value) { minValue_ = value; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double value) { maxValue_ = value; }
  Qt::Alignment Alignment() const { return alignment() & Qt::AlignHorizontal_Mask; }
  void SetAlignment(Qt::Alignment horizontal);
  // Thousands separators are shown from the next loss of focus on.
  bool Thousends() const { return thousends_; }
  void SetThousends(bool on) { thousends_ = on; }
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool on) { autoSelect_ = on; }
  QString Version() const { return QStringLiteral("1.00.08"); }
  void SetVersion(const QString&) {}

  // "0,.00", "0,", "0.00" or "0": a digit always shown, "." for the decimal separator and ","
  // before it for thousands separators.
  QString DisplayMask() const { return displayMask_; }
  void UpdateDisplayMask(bool withThousands);
  // Drops every thousands separator and reads the rest in the locale's format.
  double TextToValue(const QString& text) const;
  // text formatted with DisplayMask(): rounded half away from zero.
  QString FormatValue(double value) const;

  // Removes one character before (backspace) or after the caret under the shape rules.
  void DeleteChar(bool backspace);
  // Removes the selection by repeated backspaces, without change notifications.
  void DeleteSelection();
  // One character through the key-press rules, exactly as if typed.
  void KeyPress(QChar key);

  void Cut();
  void Copy();
  void Paste();

  QSize sizeHint() const override;

 signals:
  void change();        // OnChange: after every change of the text
  void validChange();   // OnValidChange: the changed value lies within the bounds
  void invalidEntry();  // OnInvalidEntry: out of bounds when the focus leaves
  void enter();         // OnEnter
  void exit();          // OnExit
  void keyDown(int key, Qt::KeyboardModifiers modifiers);  // OnKeyDown
  void keyPress(QChar* key);  // OnKeyPress: may replace the key, or set it to 0

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Where the key came from: pasted characters skip the dialog keys and the clipboard keys.
  enum class Source { Typed, Pasted };
  void ProcessKey(QChar key, Source source);
  void HandleDigit(QChar key, bool hasMinus);
  void ToggleSign();
  void HandDialogKey(int qtKey);
  void SetTextAndCaret(const QString& text, int caret);
  void TextChanged();
  void NotifyChange();
  void NotifyIfUnnoticed(const QString& before, int notificationsBefore);
  QChar DecimalSeparator() const;
  QChar GroupSeparator() const;

  int decimals_ = 2;
  double minValue_ = 0;
  double maxValue_ = 0;
  bool thousends_ = false;
  bool autoSelect_ = true;
  QString displayMask_;
  QLocale shownLocale_;  // the locale the text was last written in
  int suppressChange_ = 0;
  int notifications_ = 0;
};

}  // namespace sw
