/*
 * Asks a yes/no question in a modal window and turns the reply into a decision about an existing
 * destination file. The constructor builds the controls, and Ask fills in the texts and blocks in
 * exec until a button or the close box ends it. AskFileExists reads the check box only after Ask
 * has returned, when it holds the user's choice.
 */
#include "ui/msg_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include "app/component_tree.h"
#include "app/multilanguage.h"
#include "run/run_context.h"
#include "base/file_name.h"

namespace sw {

TfrmMsgBox::TfrmMsgBox(QWidget* parent) : QDialog(parent) {
  SetUniqueWindowName(this, "frmMsgBox");
  setWindowTitle("frmMsgBox");
  setFont(QFont("MS Sans Serif", 8));
  resize(467, 182);

  memMsg = new QPlainTextEdit("memMsg", this);
  memMsg->setObjectName("memMsg");
  memMsg->setReadOnly(true);
  memMsg->setFrameShape(QFrame::NoFrame);
  memMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memMsg->setBackgroundRole(QPalette::Window);
  QPalette pal = memMsg->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Window));
  memMsg->setPalette(pal);

  cbAll = new QCheckBox("Choose for all", this);
  cbAll->setObjectName("cbAll");
  pbYes = new QPushButton("Yes", this);
  pbYes->setObjectName("pbYes");
  pbNo = new QPushButton("No", this);
  pbNo->setObjectName("pbNo");
  for (QPushButton* b : {pbYes, pbNo}) {
    // With neither button default nor auto-default, Return does not answer the question by
    // accident.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setMinimumSize(75, 25);
  }

  // The text grows with the window; the check box stays bottom left, the buttons bottom right.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->addWidget(memMsg, 0, 0, 1, 4);
  grid->addWidget(cbAll, 1, 0);
  grid->setColumnStretch(1, 1);
  grid->addWidget(pbYes, 1, 2);
  grid->addWidget(pbNo, 1, 3);
  grid->setRowStretch(0, 1);

  connect(pbYes, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(pbNo, &QPushButton::clicked, this, [this] { done(mrNo); });

  Multilanguage1 = new TMultilanguage(this, "Multilanguage1");
  Multilanguage1->SetScript({"[english]", "pbYes.Caption = '&Yes'", "pbNo.Caption = '&No'",
                             "cbAll.Caption = 'Choose for &all'"});
  Multilanguage1->Loaded();
}

TfrmMsgBox::TModalResult TfrmMsgBox::Ask(const QString& caption, const QString& text) {
  setWindowTitle(caption);
  memMsg->setAccessibleName(caption);  // the question is its text, read as its value
  QString lines = text;
  // The pair comes first in the pattern, so "a\r\nb" gets one line break and not two.
  lines.replace(QRegularExpression("\r\n|\r"), "\n");
  memMsg->setPlainText(lines);
  QApplication::beep();
  const int result = exec();
  // The close box and Escape reject the dialog with result 0, which ends up as mrCancel.
  return result == mrYes ? mrYes : result == mrNo ? mrNo : mrCancel;
}

bool TfrmMsgBox::ChooseForAll() const { return cbAll->isChecked(); }

void TfrmMsgBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (parentWidget() != nullptr) {
    // With the parent's centre at (500, 400) and a 467 x 182 box, the corner goes to (267, 310).
    move(parentWidget()->window()->frameGeometry().center() - rect().center());
  }
  // The zero timer defers the signal until the event loop runs, so a slot can answer a question
  // that is already waiting.
  QTimer::singleShot(0, this, &TfrmMsgBox::Asking);
}

TDestinationPolicy::Answer AskFileExists(TfrmMsgBox& box, const MessageTexts& texts,
                                         const QString& path) {
  using Answer = TDestinationPolicy::Answer;
  const QString question = QString(texts.existsQuestion).replace("%1%", DisplayFileName(path));
  const TfrmMsgBox::TModalResult answer = box.Ask(texts.existsCaption, question);
  // Decided before the check box is read, so a tick cannot turn closing the window into SkipAll.
  if (answer == TfrmMsgBox::mrCancel) return Answer::Skip;
  const bool all = box.ChooseForAll();
  if (answer == TfrmMsgBox::mrYes) return all ? Answer::ReplaceAll : Answer::Replace;
  return all ? Answer::SkipAll : Answer::Skip;
}

}  // namespace sw
