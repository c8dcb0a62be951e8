#include "app/error_report.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "base/file_name.h"
#include "base/error.h"

namespace sw {
namespace {

ErrorReporter& Reporter() {
  static ErrorReporter reporter;
  return reporter;
}

// Written and read on the window's thread only.
bool gSettingsLost = false;

}  // namespace

bool Headless() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

void ReportError(const QString& text) {
  if (Reporter()) {
    Reporter()(text);
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || Headless()) {
    // A file name in the text keeps its bytes, so a script can tell which file it was.
    // The texts break their lines Windows' way for the message box; a terminal wants "\n",
    // and a bare "\r" there would let the next line overwrite this one.
    QString lines = text;
    lines.replace("\r\n", "\n").replace('\r', '\n');
    std::fprintf(stderr, "%s\n", FileNameBytes(lines).c_str());
    return;
  }
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                        DisplayFileName(text));
}

void SetErrorReporter(ErrorReporter reporter) {
  Reporter() = std::move(reporter);
}

bool RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const ReportedError& e) {
    // Said before; the handler still counts as failed.
    if (IsSettingsWriteFault(e)) gSettingsLost = true;
  } catch (const std::exception& e) {
    if (IsSettingsWriteFault(e)) gSettingsLost = true;
    ReportError(FileNameFromBytes(e.what()));
  } catch (...) {
    ReportError(QStringLiteral("Unknown error"));
  }
  return false;
}

bool SettingsLostInSession() { return gSettingsLost; }

void ForgetSettingsLost() { gSettingsLost = false; }

}  // namespace sw
