// Writes screenshots of the windows into the folder given as argument 1 (docs/screenshots).
// Runs on any Qt platform; the pictures are the windows' own rendering (QWidget::grab).
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <cstdio>

#include "ui/about.h"
#include "ui/msg_box.h"

namespace {

void Save(QWidget& window, const QString& folder, const QString& name) {
  window.show();
  QCoreApplication::processEvents();
  const QString path = QDir(folder).filePath(name);
  if (!window.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  window.hide();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(".");
  QDir().mkpath(folder);

  sw::TfrmAbout about;
  Save(about, folder, "about.png");

  sw::TfrmMsgBox question;
  question.setWindowTitle("File exists");
  question.memMsg->setPlainText(
      "There allready exists a file with the name:\n/home/ann/web/comp_IMG_0042.jpg\n\n"
      "Do you like to overwrite this file?");
  Save(question, folder, "question.png");
  return 0;
}
