/*
 * Answers the message box from inside its own call: a handler hooked to Asking clicks a button or
 * rejects the box, and Ask then returns the answer to the waiting test. That handler has to be
 * connected before Ask is called. A second test shows the box, resizes it and compares widget
 * positions with loose limits.
 */
#include "ui/msg_box.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace sw {
namespace {

// Answers the next question by clicking button (or closing the window when it is null).
void AnswerWith(TfrmMsgBox& box, QPushButton* button, bool tickAll) {
  // Single-shot, so a handler from an earlier question cannot answer a later one on the same box.
  QObject::connect(
      &box, &TfrmMsgBox::Asking, &box,
      [&box, button, tickAll] {
        if (tickAll) box.cbAll->setChecked(true);
        if (button != nullptr) {
          QTest::mouseClick(button, Qt::LeftButton);
        } else {
          box.reject();
        }
      },
      Qt::SingleShotConnection);
}

TEST(MsgBox, AnswersAndChooseForAllStays) {
  TfrmMsgBox box;
  AnswerWith(box, box.pbYes, false);
  // Two CRLF pairs and a lone CR count as three line breaks.
  EXPECT_EQ(box.Ask("File exists", "There is\r\n\r\n\rx"), TfrmMsgBox::mrYes);
  EXPECT_EQ(box.windowTitle(), "File exists");
  EXPECT_EQ(box.memMsg->toPlainText(), "There is\n\n\nx");  // empty lines kept
  EXPECT_FALSE(box.ChooseForAll());

  AnswerWith(box, box.pbNo, true);
  EXPECT_EQ(box.Ask("c", "q"), TfrmMsgBox::mrNo);
  EXPECT_TRUE(box.ChooseForAll());

  AnswerWith(box, nullptr, false);
  EXPECT_EQ(box.Ask("c", "q"), TfrmMsgBox::mrCancel);
  EXPECT_TRUE(box.ChooseForAll());  // never reset by the program
}

TEST(MsgBox, ResizingKeepsButtonsBottomRight) {
  TfrmMsgBox box;
  box.show();
  box.resize(700, 400);
  QCoreApplication::processEvents();
  EXPECT_GT(box.memMsg->width(), 600);
  EXPECT_GT(box.memMsg->height(), 300);
  EXPECT_GT(box.pbNo->geometry().right(), 650);
  EXPECT_GT(box.pbNo->geometry().bottom(), 350);
  EXPECT_LT(box.cbAll->geometry().left(), 50);
  box.hide();
}

}  // namespace
}  // namespace sw
