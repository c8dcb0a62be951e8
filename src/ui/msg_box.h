#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace sw {

class TMultilanguage;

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

}  // namespace sw
