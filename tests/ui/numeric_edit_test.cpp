/*
 * Drives the numeric field as a user would, with keys, clipboard and focus events, then compares
 * text, caret and signal counts. A fixture gives each parameterised test a fresh field in a German
 * or an English locale, and texts written with German separators pass through one swapping helper.
 * Typing rules sit in a table whose rows hold a start state, the keys and the expected outcome. A
 * separate test at the end checks the keys that a surrounding dialog has to receive.
 */
#include "ui/numeric_edit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/error_report.h"
#include "base/error.h"

namespace sw {
namespace {

// Cases are written with the German separators; the English run swaps "," and ".".
struct KeyCase {
  const char* name;
  int decimals;
  // Only its sign matters for typing: with a minimum of -1 the minus key still turns 5,00 into
  // -5,00. The range does not limit the digits typed.
  double minValue;
  const char* start;
  int selectionStart;  // caret when selectionLength is 0
  int selectionLength;
  // A hex escape takes in every hex digit after it, so split the literal if a digit or a letter
  // from a to f has to follow one.
  const char* keys;  // "\b" backspace, "\x7f" delete key, "\x1b" escape; others typed
  const char* text;
  int caret;
  // Counts change signals, not keys: a key that only moves the caret adds none.
  int changes;
};

// Example, the last row: 3 replaces the selection and gives 3,00 with the caret at 1, the
// separator moves it to 2, then 2 and 5 overwrite the decimals to 3,20 and 3,25. That is four keys
// but three changes, with the caret at 4.
const KeyCase kKeyCases[] = {
    {"digit replaces the lone zero, next digit inserts", 2, 0, "0,00", 1, 0, "53", "53,00", 2, 2},
    {"digit after the separator overwrites", 2, 0, "12,50", 3, 0, "7", "12,70", 4, 1},
    {"nothing after the last decimal", 2, 0, "12,50", 5, 0, "9", "12,50", 5, 0},
    {"digit at the start inserts", 2, 0, "12,50", 0, 0, "3", "312,50", 1, 1},
    {"zero at the start is dropped", 2, 0, "5,00", 0, 0, "0", "5,00", 0, 0},
    {"zero over the lone zero still notifies", 2, 0, "0,00", 1, 0, "0", "0,00", 1, 1},
    {"separator jumps to the decimals", 2, 0, "12,50", 0, 0, ",", "12,50", 3, 0},
    {"separator collapses a selection first", 2, 0, "12,50", 1, 3, ",", "12,50", 3, 0},
    {"separator without decimals does nothing", 0, 0, "125", 0, 0, ",", "125", 0, 0},
    {"backspace in the decimals pulls a zero in", 2, 0, "12,50", 4, 0, "\b", "12,00", 3, 1},
    {"backspace after the separator only moves", 2, 0, "12,50", 3, 0, "\b", "12,50", 2, 0},
    {"backspace at the start does nothing", 2, 0, "12,50", 0, 0, "\b", "12,50", 0, 0},
    {"only integer digit becomes zero", 2, 0, "5,00", 1, 0, "\b", "0,00", 1, 1},
    {"only digit of a negative number", 2, -10, "-5,00", 2, 0, "\b", "-0,00", 1, 1},
    {"negative digit without decimals", 0, -10, "-5", 2, 0, "\b", "-0", 1, 1},
    {"lone digit without decimals", 0, 0, "7", 1, 0, "\b", "0", 1, 1},
    {"minus sign is removed by backspace", 2, -10, "-15,00", 1, 0, "\b", "15,00", 0, 1},
    {"selection then minus, 1, 2", 0, -9999, "5", 0, 1, "-12", "-12", 3, 3},
    {"minus without negative range", 2, 0, "5,00", 1, 0, "-", "5,00", 1, 0},
    {"minus with a selection deletes it", 2, 0, "15,00", 0, 2, "-", "0,00", 1, 1},
    {"minus toggles on", 2, -1, "5,00", 1, 0, "-", "-5,00", 2, 1},
    {"minus toggles off", 2, -1, "-5,00", 2, 0, "-", "5,00", 1, 1},
    {"digit over the zero after the minus", 2, -5, "-0,00", 2, 0, "7", "-7,00", 2, 1},
    {"backspace deletes a selection", 2, 0, "15,00", 1, 1, "\b", "1,00", 1, 1},
    {"first digit of 1024, then 2 at the start", 0, 0, "1024", 1, 0, "\b2", "224", 1, 2},
    {"delete key in the decimals", 2, 0, "12,50", 3, 0, "\x7f", "12,00", 3, 1},
    {"delete key before the separator only moves", 2, 0, "12,50", 2, 0, "\x7f", "12,50", 3, 0},
    {"delete key at the end does nothing", 0, 0, "12", 2, 0, "\x7f", "12", 2, 0},
    {"delete key on the only digit", 0, 0, "5", 0, 0, "\x7f", "0", 1, 1},
    {"delete key with a selection notifies once", 0, 0, "1234", 1, 2, "\x7f", "14", 1, 1},
    {"letters and thousands separators are dropped", 2, 0, "12,50", 2, 0, "a.x ", "12,50", 2, 0},
    {"escape changes nothing", 2, 0, "12,50", 2, 0, "\x1b", "12,50", 2, 0},
    {"whole field retyped", 2, 0, "12,50", 0, 5, "3,25", "3,25", 4, 3},
};

// Turns 1.234,50 into 1,234.50 for the English run.
QString Localized(const char* german, bool english) {
  QString s = QString::fromUtf8(german);
  if (!english) return s;
  for (QChar& c : s) {
    if (c == u',') {
      c = u'.';
    } else if (c == u'.') {
      // Has to stay an else branch: a second, independent test would turn a comma that had just
      // become a dot back into a comma.
      c = u',';
    }
  }
  return s;
}

// Sends one key click per character, so the field handles each key before the next arrives. Plain
// characters go through Latin-1, so keys must stay within that set.
void TypeKeys(TFnpNumericEdit& field, const QString& keys) {
  for (const QChar c : keys) {
    if (c == u'\b') {
      QTest::keyClick(&field, Qt::Key_Backspace);
    } else if (c == QChar(0x7f)) {
      QTest::keyClick(&field, Qt::Key_Delete);
    } else if (c == QChar(0x1b)) {
      QTest::keyClick(&field, Qt::Key_Escape);
    } else {
      QTest::keyClick(&field, c.toLatin1());
    }
  }
}

class NumericEditTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Set before a test writes any text, because the field reads and formats its separators by
    // locale.
    field.setLocale(QLocale(QString::fromLatin1(GetParam())));
    english = QString::fromLatin1(GetParam()) == "en_US";
  }
  QString L(const char* german) const { return Localized(german, english); }
  // Delivers the event straight to the field, so its focus handling runs without a visible or
  // active window. sendEvent returns after the handling, so the result can be checked at once.
  void Focus(QEvent::Type type, Qt::FocusReason reason = Qt::TabFocusReason) {
    QFocusEvent event(type, reason);
    QCoreApplication::sendEvent(&field, &event);
  }

  TFnpNumericEdit field;
  bool english = false;
};

TEST_P(NumericEditTest, KeySequences) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    // The rows share one field, so each sets its own decimals and minimum. Both come before the
    // text, since changing the decimals reformats what is already there.
    field.SetDecimals(c.decimals);
    field.SetMinValue(c.minValue);
    field.setText(L(c.start));
    if (c.selectionLength > 0) {
      field.setSelection(c.selectionStart, c.selectionLength);
    } else {
      field.setCursorPosition(c.selectionStart);
    }
    // Created after the start text is set, so that only the signals caused by the keys are
    // counted.
    QSignalSpy changes(&field, &TFnpNumericEdit::change);
    TypeKeys(field, L(c.keys));
    EXPECT_EQ(field.text(), L(c.text));
    EXPECT_EQ(field.cursorPosition(), c.caret);
    EXPECT_EQ(changes.count(), c.changes);
  }
}

TEST_P(NumericEditTest, Construction) {
  TFnpNumericEdit fresh;
  fresh.setLocale(field.locale());
  EXPECT_EQ(fresh.width(), 73);
  EXPECT_EQ(fresh.Alignment(), Qt::AlignRight);
  EXPECT_EQ(fresh.Decimals(), 2);
  EXPECT_EQ(fresh.MinValue(), 0);
  EXPECT_EQ(fresh.MaxValue(), 0);
  EXPECT_EQ(fresh.Version(), "1.00.08");
  fresh.SetVersion("2");
  EXPECT_EQ(fresh.Version(), "1.00.08");
  EXPECT_EQ(fresh.Value(), 0.0);
  // The mask keeps the dot in both locales, so it is not passed through L.
  EXPECT_EQ(fresh.DisplayMask(), "0.00");
}

TEST_P(NumericEditTest, ValueAndAsInteger) {
  field.setText(L("-2,70"));
  // The fraction is cut off towards zero: -2.7 gives -2, where rounding down would give -3.
  EXPECT_EQ(field.AsInteger(), -2);
  EXPECT_DOUBLE_EQ(field.Value(), -2.7);
  field.setText(L("2,99"));
  EXPECT_EQ(field.AsInteger(), 2);
  // The double nearest to 2.675 lies slightly below it, so rounding the exact binary value would
  // give 2,67. The field has to round the decimal number.
  field.SetValue(2.675);
  EXPECT_EQ(field.text(), L("2,68"));
  // Rounds to zero and must not keep a minus sign in front of it.
  field.SetValue(-0.004);
  EXPECT_EQ(field.text(), L("0,00"));
  field.SetValue(1234567.5);
  EXPECT_EQ(field.text(), L("1234567,50"));
  field.SetAsInteger(-42);
  EXPECT_EQ(field.text(), L("-42,00"));
  QSignalSpy changes(&field, &TFnpNumericEdit::change);
  field.SetValue(-42);
  EXPECT_EQ(changes.count(), 0);  // same text: no change
}

TEST_P(NumericEditTest, DecimalsAreClampedAndReformat) {
  field.setText(L("3,14"));
  field.SetDecimals(12);
  EXPECT_EQ(field.Decimals(), 9);
  EXPECT_EQ(field.text(), L("3,140000000"));
  field.SetDecimals(-1);
  EXPECT_EQ(field.Decimals(), 0);
  EXPECT_EQ(field.DisplayMask(), "0");
  // Dropping to no decimals removes the separator as well, so this text needs no L.
  EXPECT_EQ(field.text(), "3");
  field.setText("7");
  QSignalSpy changes(&field, &TFnpNumericEdit::change);
  field.SetDecimals(1);
  EXPECT_EQ(field.text(), L("7,0"));
  EXPECT_EQ(changes.count(), 0);
}

TEST_P(NumericEditTest, ThousandsOnlyWhileUnfocused) {
  field.SetThousends(true);
  field.setText(L("1234,5"));
  EXPECT_EQ(field.text(), L("1234,5"));  // takes effect at the next loss of focus
  Focus(QEvent::FocusOut);
  EXPECT_EQ(field.text(), L("1.234,50"));
  EXPECT_EQ(field.DisplayMask(), "0,.00");
  // Value has to skip the grouping separator that leaving the field has put into the text.
  EXPECT_DOUBLE_EQ(field.Value(), 1234.5);
  Focus(QEvent::FocusIn);
  EXPECT_EQ(field.text(), L("1234,50"));
  EXPECT_EQ(field.selectedText(), field.text());  // AutoSelect
  field.SetDecimals(0);
  field.SetValue(9876543);
  Focus(QEvent::FocusOut);
  EXPECT_EQ(field.text(), L("9.876.543"));
  EXPECT_EQ(field.DisplayMask(), "0,");
}

TEST_P(NumericEditTest, LeavingReportsOutOfRangeOnlyWithBounds) {
  QSignalSpy invalid(&field, &TFnpNumericEdit::invalidEntry);
  QSignalSpy exits(&field, &TFnpNumericEdit::exit);
  field.setText(L("20,00"));
  Focus(QEvent::FocusOut);
  EXPECT_EQ(invalid.count(), 0);  // bounds 0 and 0: no test
  field.SetMinValue(1);
  field.SetMaxValue(10);
  // Leaving again without entering first is enough to repeat the range test with the new bounds.
  Focus(QEvent::FocusOut);
  EXPECT_EQ(invalid.count(), 1);
  EXPECT_EQ(field.text(), L("20,00"));  // kept, not corrected
  field.setText(L("10,00"));
  Focus(QEvent::FocusOut);
  // 10 equals the maximum and passes, so the upper bound is inclusive.
  EXPECT_EQ(invalid.count(), 1);
  // exit is emitted on each leave, the one with an invalid entry included.
  EXPECT_EQ(exits.count(), 3);
}

TEST_P(NumericEditTest, ValidChangeOnlyWithinBounds) {
  QSignalSpy valid(&field, &TFnpNumericEdit::validChange);
  QSignalSpy changes(&field, &TFnpNumericEdit::change);
  field.setCursorPosition(1);
  TypeKeys(field, "5");  // 5 is outside the default bounds 0..0
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(valid.count(), 0);
  // Bounds of 0 and 0 switch off the test on leaving, yet they still hold back validChange. With 0
  // to 100, the backspace turns 5,00 into 0,00, which is in range.
  field.SetMaxValue(100);
  TypeKeys(field, "\b");
  EXPECT_EQ(valid.count(), 1);
}

TEST_P(NumericEditTest, PasteKeepsDigitsMinusAndSeparator) {
  field.SetMinValue(0);
  // The grouping separator, the letters and, with a minimum of 0, the minus are dropped, which
  // leaves 123,45.
  QGuiApplication::clipboard()->setText(L("1.2a3,4-5x"));
  field.selectAll();
  QSignalSpy changes(&field, &TFnpNumericEdit::change);
  QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field.text(), L("123,45"));
  EXPECT_GT(changes.count(), 0);

  // A negative minimum lets the pasted minus through. The line break and the control character are
  // still filtered out.
  field.SetMinValue(-100);
  QGuiApplication::clipboard()->setText(QString::fromUtf8("-7\r\n\x16"));
  field.selectAll();
  field.Paste();
  EXPECT_EQ(field.text(), L("-7,00"));
}

TEST_P(NumericEditTest, PasteWithoutSelectionKeepsNotificationsWorking) {
  QGuiApplication::clipboard()->setText("7");
  field.setCursorPosition(1);
  QSignalSpy changes(&field, &TFnpNumericEdit::change);
  field.Paste();
  // The pasted 7 replaces the lone zero just as a typed one would, and the caret ends behind it,
  // so the 1 typed next makes 71,00.
  EXPECT_EQ(field.text(), L("7,00"));
  EXPECT_EQ(changes.count(), 1);
  TypeKeys(field, "1");
  EXPECT_EQ(field.text(), L("71,00"));
  EXPECT_EQ(changes.count(), 2);
}

TEST_P(NumericEditTest, CutAndCopyUseTheClipboard) {
  field.setText(L("12,50"));
  field.setSelection(0, 2);
  QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "12");
  EXPECT_EQ(field.text(), L("12,50"));
  QSignalSpy changes(&field, &TFnpNumericEdit::change);
  field.selectAll();
  QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), L("12,50"));
  // Cutting everything does not leave the field empty: it falls back to zero with its decimals, in
  // a single change.
  EXPECT_EQ(field.text(), L("0,00"));
  EXPECT_EQ(changes.count(), 1);
}

TEST_P(NumericEditTest, ReadOnlyTypesNothing) {
  field.setText(L("12,50"));
  field.setReadOnly(true);
  field.setCursorPosition(1);
  TypeKeys(field, "9\b\x7f-");
  EXPECT_EQ(field.text(), L("12,50"));
}

TEST_P(NumericEditTest, KeyPressHandlerCanSwallowKeys) {
  QObject::connect(&field, &TFnpNumericEdit::keyPress, [](QChar* key) {
    // The handler gets a pointer to the character, and setting it to null drops the key. The 9 is
    // lost, so the 8 is what replaces the zero.
    if (*key == u'9') *key = QChar();
  });
  field.setCursorPosition(1);
  TypeKeys(field, "98");
  EXPECT_EQ(field.text(), L("8,00"));
}

TEST_P(NumericEditTest, ForeignTextFailsWithConversionError) {
  QStringList reported;
  SetErrorReporter([&](const QString& text) { reported << text; });
  field.setText("abc");  // the change notification cannot read a value
  // Direct calls throw to the caller. Failures inside the field's own notifications go to the
  // reporter instead, once for the new text and once for leaving.
  EXPECT_THROW(field.Value(), Error);
  EXPECT_THROW(field.AsInteger(), Error);
  Focus(QEvent::FocusOut);
  // The reporter holds a reference to the local list, so it must be removed before the test
  // returns.
  SetErrorReporter(nullptr);
  EXPECT_EQ(reported, QStringList(2, "'abc' is not a valid floating point value"));
}

// SetUp treats any name but en_US as German style, so a locale added here must use a comma for
// decimals and a dot for grouping.
INSTANTIATE_TEST_SUITE_P(Locales, NumericEditTest, ::testing::Values("de_DE", "en_US"));

TEST(NumericEditDialogTest, EnterAndEscapeReachTheDialogButtons) {
  QDialog dialog;
  // The layout hands both widgets to the dialog, which deletes them when it goes out of scope.
  auto* layout = new QVBoxLayout(&dialog);
  auto* field = new TFnpNumericEdit;
  auto* ok = new QPushButton("OK");
  ok->setDefault(true);
  layout->addWidget(field);
  layout->addWidget(ok);
  dialog.show();
  QSignalSpy clicked(ok, &QPushButton::clicked);
  QSignalSpy rejected(&dialog, &QDialog::rejected);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(clicked.count(), 1);
  // The OK button is not connected to accept, so Return has left the dialog open and Escape can
  // still reject it.
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(rejected.count(), 1);
}

}  // namespace
}  // namespace sw
