#include "ui/main_window.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScreen>

#include "app/error_report.h"
#include "app/ini_file.h"
#include "app/options.h"
#include "app/ressource.h"

namespace sw {
namespace {

const QStringList kSupportedExtensions = {".BMP", ".JPG", ".JPEG", ".PNG", ".TIF",
                                          ".TIFF", ".PSD", ".PDD", ".PSP", ".PSPIMAGE"};

QString ExtensionOf(const QString& name) {
  const int dot = name.lastIndexOf('.');
  const int slash = name.lastIndexOf('/');
  return dot > slash ? name.mid(dot) : QString();
}

}  // namespace

TForm1::TForm1(const QStringList& arguments, QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form1");
  setWindowTitle("Morvane Quillon");
  resize(845, 634);
  ressource_ = new TfrmRessource(this, arguments);
  FormCreate();
}

TForm1::~TForm1() {
  // Exit sequence: own section, the language, and the resource window last of all.
  RunGuarded([this] { SaveMainSettings(); });
  RunGuarded([] { Options.Save(); });
  delete ressource_;
}

void TForm1::FormCreate() {
  RunGuarded([] { Options.Load(); });
  LoadMainSettings();
}

void TForm1::LoadMainSettings() {
  RunGuarded([this] {
    const TIniFile ini(ressource_->GetSettingsFileName().toStdString());
    const int w = ini.ReadInteger("MainFormPos", "Width", width());
    const int h = ini.ReadInteger("MainFormPos", "Height", height());
    const int top = ini.ReadInteger("MainFormPos", "Top", y());
    const int left = ini.ReadInteger("MainFormPos", "Left", x());
    resize(std::max(w, 200), std::max(h, 150));
    if (ini.ValueExists("MainFormPos", "Left")) move(left, top);
  });
}

void TForm1::SaveMainSettings() {
  TIniFile ini(ressource_->GetSettingsFileName().toStdString());
  ini.WriteInteger("MainFormPos", "Width", width());
  ini.WriteInteger("MainFormPos", "Height", height());
  ini.WriteInteger("MainFormPos", "Top", y());
  ini.WriteInteger("MainFormPos", "Left", x());
}

void TForm1::AddFiles(const QStringList& names) {
  for (const QString& name : names) {
    if (!kSupportedExtensions.contains(ExtensionOf(name).toUpper())) continue;
    const bool listed = std::any_of(files_.begin(), files_.end(), [&](const QString& f) {
      return f.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (!listed) files_ << name;
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  RunGuarded([this] { FormShow(); });
}

void TForm1::FormShow() {
  AddFiles(ressource_->FileNames);
  QCoreApplication::postEvent(this, new QEvent(WM_AUTOSTART));
}

bool TForm1::event(QEvent* event) {
  if (event->type() == WM_AUTOSTART) {
    RunGuarded([this] { WMAutoStart(); });
    emit AutoStartHandled();
    return true;
  }
  return QMainWindow::event(event);
}

void TForm1::WMAutoStart() {
  if (ressource_->GetParam("/Auto") != "1") return;
  QCoreApplication::processEvents();
  close();
}

}  // namespace sw
