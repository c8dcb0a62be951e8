#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace sw {

class TMultilanguage;

// The artwork with the version number: the start-up picture and the About window.
class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  // Shows the artwork without border or button, above other windows, for 3000 ms.
  void ShowAsSplash();

  QLabel* Image1;
  QLabel* Label3;
  QLabel* labVersionTxt;
  QLabel* labVersion;
  QPushButton* pbClose;
  QTimer* Timer1;
  TMultilanguage* lng;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Timer1Timer();
};

}  // namespace sw
