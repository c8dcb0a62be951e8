#pragma once

#include <QDialog>

#include "batch/destination_policy.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace sw {

class TMultilanguage;
struct MessageTexts;

// The yes/no question with "Choose for all", asked once per existing destination file.
class TfrmMsgBox : public QDialog {
  Q_OBJECT

 public:
  enum TModalResult { mrCancel = 0, mrYes = 6, mrNo = 7 };

  explicit TfrmMsgBox(QWidget* parent = nullptr);

  // Shows the question modally and returns mrYes, mrNo, or mrCancel for the close box.
  TModalResult Ask(const QString& caption, const QString& text);
  bool ChooseForAll() const;

  QPlainTextEdit* memMsg;
  QCheckBox* cbAll;
  QPushButton* pbYes;
  QPushButton* pbNo;
  TMultilanguage* Multilanguage1;

 signals:
  // Emitted when the question is on screen and waits (tests answer it from here).
  void Asking();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The "file exists" question for path, asked through box in the language of texts: "Yes"
// replaces, "No" skips, either of them for the rest of the run when "for all" is ticked;
// closing the window skips this file and remembers nothing.
TDestinationPolicy::Answer AskFileExists(TfrmMsgBox& box, const MessageTexts& texts,
                                         const QString& path);

}  // namespace sw
