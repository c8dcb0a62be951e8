#pragma once

#include <QApplication>

#include "run/termination.h"

namespace sw {

// The application object. An exception that a handler lets through is reported here, at the
// edge of the event loop, so it never crosses Qt's frames.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// SIGTERM, SIGINT and SIGHUP (a session's end, Ctrl+C in a terminal) close window as its close
// box would, so that the settings are saved.
void CloseOnTermination(QWidget* window);


// Without a display the program selects Qt's offscreen platform itself, so that unattended
// runs work on a server; true when it did. A platform that the caller set in QT_QPA_PLATFORM
// is obeyed. Call before the application object is created.
bool SelectPlatformForEnvironment();

// Drops Qt's notes about a server environment (no runtime folder, no window manager) that
// would otherwise clutter the standard error of unattended runs.
void SilenceEnvironmentNotes();

}  // namespace sw
