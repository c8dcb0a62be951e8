#pragma once

#include <QString>
#include <functional>

namespace sw {

// The general error report: a message box with the text, or standard error when there is
// no screen to show it on (the offscreen platform of unattended runs and tests).
void ReportError(const QString& text);

// Tests replace the report to see what the user would have been shown; nullptr restores it.
using ErrorReporter = std::function<void(const QString&)>;
void SetErrorReporter(ErrorReporter reporter);

// Runs handler and reports any exception it raises; true when it ran without one.
bool RunGuarded(const std::function<void()>& handler);

// True when the program runs without a screen (offscreen or minimal platform).
bool Headless();

}  // namespace sw
