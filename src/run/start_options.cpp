/*
 * Answers the questions that the command line raises before a normal start: whether only
 * information is wanted, and whether the run needs a window. AnswerInformationRequest scans the
 * raw arguments and writes the usage or version text itself, while IsUnattended judges arguments
 * that are already parsed. The remaining functions build texts and leave the printing to their
 * caller.
 */
#include "run/start_options.h"

#include "run/command_line.h"
#include "run/program_folder.h"
#include "run/run_options.h"
#include "run/settings_location.h"
#include "run/version_info.h"

namespace sw {
namespace {

// Shown when no version can be read from the program's own file.
constexpr const char* kFallbackVersion = "0.9.4.0";

// Compares whole arguments, so "--help=x" does not count as "--help".
bool IsAny(const std::string& argument, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (argument == name) return true;
  }
  return false;
}

}  // namespace

// The exit statuses are spelled out in the text, not taken from the kExit constants, so a change
// to either must be made in both. RunOptionsUsage supplies the middle of the option list and has
// to end with a line break, since the "--" line follows directly.
std::string UsageText(const std::string& settingsFolder) {
  return "Usage: shrinkwell [/Ini=NAME] [/Auto=1] [pictures or folders...]\n"
         "       shrinkwell [options] pictures or folders...\n"
         "       shrinkwell --help | --version\n"
         "\n"
         "Prepares pictures for web pages and e-mail: JPEG files under a size limit, at the\n"
         "highest quality that fits, with their metadata kept. Pictures named on the command\n"
         "line fill the file list; a folder brings every picture below it.\n"
         "\n"
         "  /Ini=NAME   use the settings file NAME (relative to the settings folder) when it\n"
         "              exists; otherwise Shrinkwell.ini\n"
         "  /Auto=1     convert every listed picture with the stored options and end; needs no\n"
         "              display, and without one never asks a question\n"
         "  --help      show this text and end\n"
         "  --version   show the version and end\n"
         "\n"
         "Options of a run without a window (any of them starts one, like /Auto=1); each\n"
         "overrides the stored setting for this run only and is never saved:\n" +
         RunOptionsUsage() +
         "  --          every argument after it is a picture or folder\n"
         "\n"
         "Example: shrinkwell --fit 800x800 --limit 100K --out web --report run.jsonl *.jpg\n"
         "\n"
         "Exit status:\n"
         "  0  every listed picture was converted (and after --help or --version)\n"
         "  1  a picture was skipped or failed, or an error stopped the run\n"
         "  2  an unknown option or a bad value, or there is no display and no run was asked\n"
         "     for\n"
         "\n"
         "Settings files: " +
         settingsFolder +
         "\n"
         "  (the program folder when it is writable, else $XDG_CONFIG_HOME/shrinkwell/,\n"
         "  by default ~/.config/shrinkwell/)\n";
}

std::string VersionText() {
  // On Linux this path leads to the running executable, whatever name or folder it was started
  // from.
  std::string version = GetFileVersionString("/proc/self/exe");
  if (version.empty()) version = kFallbackVersion;
  return "Shrinkwell " + version + "\n";
}

std::optional<int> AnswerInformationRequest(const std::vector<std::string>& arguments,
                                            std::ostream& out) {
  // Help has a pass of its own before the version is looked for, so it wins in any order:
  // "--version --help" prints the usage.
  for (const auto& argument : arguments) {
    if (IsAny(argument, {"--help", "-h", "-?"})) {
      out << UsageText(PlannedSettingsFolder());
      return kExitDone;
    }
  }
  for (const auto& argument : arguments) {
    if (IsAny(argument, {"--version", "-V"})) {
      out << VersionText();
      return kExitDone;
    }
  }
  return std::nullopt;
}

// Only the exact value "1" counts for /Auto; with "/Auto=0" and no run option the answer is false.
bool IsUnattended(const ParsedArguments& arguments) {
  return arguments.options.any || FindParam(arguments.params, "/Auto") == "1";
}

// For callers that hold only the raw arguments; one that has parsed them can call IsUnattended and
// save a second parse.
bool IsUnattendedRun(const std::vector<std::string>& arguments) {
  return IsUnattended(ParseArguments(arguments));
}

std::string NoDisplayHint() {
  return "shrinkwell: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not "
         "set).\n"
         "To convert without a window: shrinkwell /Auto=1 [/Ini=NAME] pictures or folders...\n"
         "See shrinkwell --help.\n";
}

}  // namespace sw
