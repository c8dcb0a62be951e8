#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sw {

// The exit statuses of the program.
inline constexpr int kExitDone = 0;       // every listed picture converted, or help shown
inline constexpr int kExitFailed = 1;     // a picture skipped or failed, or a run stopped
inline constexpr int kExitNoDisplay = 2;  // no display, and no unattended run asked for
inline constexpr int kExitUsage = 2;      // an unknown option or a bad value

// "--help" (or "-h") and "--version" anywhere among arguments (without argument 0): writes the
// usage or the version line to out and gives the exit status; nothing for a normal start.
// They are answered before any window or display is needed.
std::optional<int> AnswerInformationRequest(const std::vector<std::string>& arguments,
                                            std::ostream& out);

// The usage text of "--help"; settingsFolder is named as the place of the settings files.
std::string UsageText(const std::string& settingsFolder);

// "Shrinkwell <version>" and a line break.
std::string VersionText();

struct ParsedArguments;

// True when arguments hold "/Auto=1" or any option of a run ("--fit", "--limit", ...), which
// convert without a window.
bool IsUnattendedRun(const std::vector<std::string>& arguments);
bool IsUnattended(const ParsedArguments& arguments);

// What standard error says when there is no display and no unattended run was asked for.
std::string NoDisplayHint();

}  // namespace sw
