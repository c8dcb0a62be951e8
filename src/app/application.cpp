#include "app/application.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cstdlib>

#include "run/termination.h"
#include "app/error_report.h"

namespace sw {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName("Shrinkwell");
  setApplicationVersion("0.9.4.0");
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  RunGuarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

namespace {

QtMessageHandler previousHandler = nullptr;

// Qt's notes about the environment of a server (no runtime folder, a platform without window
// managers) say nothing to the user of an unattended run; everything else passes on.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtCriticalMsg && type != QtFatalMsg &&
      (message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set") ||
       message.contains("does not support propagateSizeHints"))) {
    return;
  }
  if (previousHandler != nullptr) previousHandler(type, context, message);
}

}  // namespace

void SilenceEnvironmentNotes() { previousHandler = qInstallMessageHandler(QuietHandler); }

void CloseOnTermination(QWidget* window) {
  CatchTerminationSignals();
  const int notice = TerminationNotice();
  if (notice < 0) return;
  // The signal handler only writes a byte; the window is closed from the event loop, where
  // the exit sequence may run.
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(notice), QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notice] {
    char byte;
    [[maybe_unused]] const auto n = ::read(notice, &byte, 1);
    window->close();
  });
}

bool SelectPlatformForEnvironment() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
  }
  return false;
}

}  // namespace sw
