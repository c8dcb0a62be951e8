#pragma once

#include <string>
#include <vector>

#include "pipeline/formats/file_bytes.h"  // FileExists

namespace sw {

inline constexpr const char* kMasterSettingsName = "Shrinkwell.ini";

// Decides which settings file is in force, relative to the settings folder: the master
// settings file's "Setting" when that file exists, then the first "/Ini" parameter when it
// names an existing file; whatever names no existing file, a symbolic link, or a file that
// lies outside the settings folder once every link is resolved (settings are written there),
// falls back to "Shrinkwell.ini". notes, when given, receives a sentence for each choice that
// was not followed, except a stored "Setting" whose file is gone (deleted since: nothing to
// say), and one when the master file itself is a link, which is read but never written (the
// refusal is then recorded as told: see TIniFile::MarkUnreadableReported).
std::string ResolveSettingName(const std::string& settingsFolder,
                               const std::vector<std::string>& params,
                               std::vector<std::string>* notes = nullptr);

// Whether settingsFolder + name, with every link resolved (those of the folder as well),
// lies inside the settings folder and is no symbolic link itself, so that a write to it stays
// there and goes into a regular file. A name that does not exist yet counts by its folder; a
// link, wherever it leads, does not count as inside.
bool InsideSettingsFolder(const std::string& settingsFolder, const std::string& name);

// The sentence that says that name is a link or lies outside the settings folder, and what is
// used instead.
std::string OutsideSettingsFolderNote(const std::string& settingsFolder, const std::string& name);

// What keeps the file that a user named as settings file (--settings) from being one: "does
// not exist", "is a folder", "is not a regular file" (a pipe, a device); "" for a regular file,
// or a link to one (read through; never written: see TIniFile).
std::string NamedSettingsFileFault(const std::string& path);

// Copies the settings file currentFile, as it is on disk, into its own folder under the
// file-name part of newName, replacing a file of that name. Silent when the copy fails, and
// nothing is written when the name reaches outside that folder (a link).
void CopySettingsFile(const std::string& currentFile, const std::string& newName);

}  // namespace sw
