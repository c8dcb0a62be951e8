#pragma once

#include <QEvent>
#include <QMainWindow>
#include <QStringList>

namespace sw {

class TfrmRessource;

// Posted by the main window to itself after it has been shown.
inline constexpr QEvent::Type WM_AUTOSTART = static_cast<QEvent::Type>(0x2401);

// The main window.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // arguments: the command line, argument 0 included (empty: the process's own).
  explicit TForm1(const QStringList& arguments = QStringList(), QWidget* parent = nullptr);
  ~TForm1() override;

  TfrmRessource* Ressource() const { return ressource_; }
  const QStringList& Files() const { return files_; }

  void AddFiles(const QStringList& names);
  void LoadMainSettings();
  void SaveMainSettings();

  // Exit status of the program: 0 unless an unattended run reported a failure.
  int ExitCode() const { return exitCode_; }

 signals:
  void AutoStartHandled();

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void WMAutoStart();

  TfrmRessource* ressource_ = nullptr;
  QStringList files_;
  bool shown_ = false;
  int exitCode_ = 0;
};

}  // namespace sw
