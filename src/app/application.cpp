#include "app/application.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <cstdlib>

#include "base/atomic_file.h"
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

namespace {

int terminationPipe[2] = {-1, -1};
volatile std::sig_atomic_t terminationSignal = 0;

void OnTerminationSignal(int signal) {
  terminationSignal = signal;
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(terminationPipe[0], &byte, 1);
}

}  // namespace

int TerminationSignal() { return terminationSignal; }

void CatchTerminationSignals() {
  if (terminationPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A wait for another program's settings lock ends with the program.
  SetFolderLockCancel([] { return terminationSignal != 0; });
}

void CloseOnTermination(QWidget* window) {
  CatchTerminationSignals();
  if (terminationPipe[0] < 0) return;
  // The signal handler only writes a byte; the window is closed from the event loop, where
  // the exit sequence may run.
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(terminationPipe[1]), QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte;
    [[maybe_unused]] const auto n = ::read(terminationPipe[1], &byte, 1);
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
