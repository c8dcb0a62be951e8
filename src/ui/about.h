#pragma once

#include <QDialog>
#include <QPointer>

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

  // Shows the artwork without border or button, above other windows, for at most 3000 ms.
  void ShowAsSplash();
  // Ends the start-up picture once window has been painted for the first time (when it is
  // ready for the user), or at once when it is visible already.
  void HideWhenShown(QWidget& window);

  QLabel* Image1;
  QLabel* Label3;
  QLabel* labVersionTxt;
  QLabel* labVersion;
  QPushButton* pbClose;
  QTimer* Timer1;
  TMultilanguage* lng;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Timer1Timer();

  QPointer<QWidget> readyWindow_;
};

}  // namespace sw
