#include "app/application.h"

#include <cstdlib>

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

void SelectPlatformForEnvironment() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
}

}  // namespace sw
