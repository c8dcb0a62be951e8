/*
 * Builds a small dialog of labels placed by pixel position over a drawn picture, and lets the same
 * dialog serve as a start-up picture. The constructor creates the children and gives the language
 * script their English captions; showEvent then translates and centres the window. In the start-up
 * role two things can end the display, a single-shot timer and the first painting of another
 * window, and both go through Timer1Timer.
 */
#include "ui/about.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "base/file_name.h"
#include "app/component_tree.h"
#include "app/error_report.h"
#include "app/multilanguage.h"
#include "run/version_info.h"
#include "ui/artwork.h"

namespace sw {
namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int pixelSize,
                  QColor color) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  QFont font("Tahoma");
  font.setPixelSize(pixelSize);
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  SetUniqueWindowName(this, "frmAbout");
  setWindowTitle("About");
  setFixedSize(450, 289);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(83, 83, 83));
  setPalette(pal);
  setAutoFillBackground(true);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(QPixmap::fromImage(MakeArtwork()));
  Image1->setGeometry(0, 0, 450, 255);

  Label3 = MakeLabel(this, "Label3", "Made by the Shrinkwell developers", 9, QColor(226, 226, 226));
  Label3->setGeometry(240, 240, 200, 11);
  labVersionTxt = MakeLabel(this, "labVersionTxt", "Version:", 11, QColor(254, 152, 0));
  labVersionTxt->move(16, 180);
  labVersion = MakeLabel(this, "labVersion", "[...]", 11, QColor(254, 152, 0));
  // The caption needs its final size first, because the version is placed 4 pixels after its right
  // edge, but not left of x = 60: a right edge at 50 gives 60, one at 70 gives 74.
  labVersionTxt->adjustSize();
  labVersion->move(std::max(60, labVersionTxt->geometry().right() + 4), 180);
  labVersion->setText(QString::fromStdString(
      GetFileVersionString(FileNameBytes(QCoreApplication::applicationFilePath()))));
  labVersion->adjustSize();

  pbClose = new QPushButton("Close", this);
  pbClose->setObjectName("pbClose");
  pbClose->setGeometry(360, 260, 75, 25);
  pbClose->setDefault(true);
  connect(pbClose, &QPushButton::clicked, this, &QDialog::accept);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(3000);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, &TfrmAbout::Timer1Timer);

  lng = new TMultilanguage(this, "lng");
  lng->SetScript({"[english]", "Caption = 'About'", "labVersionTxt.Caption = 'Version:'",
                  "pbClose.Caption = '&Close'",
                  "Label3.Caption = 'Made by the Shrinkwell developers'"});
  lng->Loaded();
}

void TfrmAbout::ShowAsSplash() {
  pbClose->hide();
  Timer1->start();
  // Changing the window flags hides a widget in Qt, so show() has to come last.
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // Cuts the height from 289 to the picture's 255, which removes the strip that held the button.
  setFixedSize(Image1->size());
  show();
}

void TfrmAbout::HideWhenShown(QWidget& window) {
  if (window.isVisible()) {
    Timer1Timer();
    return;
  }
  // A second call moves the filter to the new window, so one window is watched at a time. The
  // QPointer turns null if that window is deleted meanwhile.
  if (readyWindow_ != nullptr) readyWindow_->removeEventFilter(this);
  readyWindow_ = &window;
  window.installEventFilter(this);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == readyWindow_ && event->type() == QEvent::Paint) {
    // Only the first painting counts, so the filter goes at once.
    readyWindow_->removeEventFilter(this);
    readyWindow_ = nullptr;
    // Not inside the window's painting: once it is on the screen.
    QTimer::singleShot(0, this, [this] { Timer1Timer(); });
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmAbout::Timer1Timer() {
  // When another window ends the display early, the pending timeout must not fire later.
  Timer1->stop();
  hide();
}

void TfrmAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RunGuarded([this] { lng->Translate(); });
  if (parentWidget() != nullptr) {
    // With the parent's centre at (500, 400) and this window's own centre at (224, 144), the
    // top-left corner goes to (276, 256).
    move(parentWidget()->window()->frameGeometry().center() - rect().center());
  }
}

}  // namespace sw
