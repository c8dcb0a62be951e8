#pragma once

#include <string>

namespace sw {

// Where the settings files live. A program folder that this process may write (a portable
// program folder, or a build tree) holds its own settings files. An installed program's
// folder belongs to the system, so each user then keeps them in $XDG_CONFIG_HOME/shrinkwell/
// (by default ~/.config/shrinkwell/), which starts as a copy of the program folder's files.

// The per-user folder, ending with "/": "$XDG_CONFIG_HOME/shrinkwell/" when that variable
// holds an absolute path, else "$HOME/.config/shrinkwell/" (the home folder of the account
// when HOME is unset); "" when no home folder is known.
std::string UserSettingsFolder();

// The folder in force for programFolder, without touching the disk beyond the check of
// writability: programFolder when writable, else userFolder (programFolder when that is "").
std::string ChooseSettingsFolder(const std::string& programFolder, bool programFolderWritable,
                                 const std::string& userFolder);

// Creates the folder to and, only when it had to create it, copies into it every settings
// file that ListSettingsFiles finds in from; existing files are never replaced. False when to
// does not exist afterwards.
bool SeedSettingsFolder(const std::string& from, const std::string& to);

// The folder in force for the running program, ending with "/", created and seeded on first
// use. Falls back to the program folder when the per-user folder cannot be created.
std::string SettingsFolder();

// The same choice without creating anything, for texts such as the command-line help.
std::string PlannedSettingsFolder();

}  // namespace sw
