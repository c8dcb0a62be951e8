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

// Whether a settings file could not be written since the window's session began (a failure
// RunGuarded caught): what the user changed is lost, and the program's exit status says so.
bool SettingsLostInSession();
// Tests start each window afresh.
void ForgetSettingsLost();

// True when the program runs without a screen (offscreen or minimal platform).
bool Headless();

}  // namespace sw
