#pragma once

#include <string>
#include <vector>

#include "pipeline/formats/file_bytes.h"  // FileExists

namespace sw {

inline constexpr const char* kMasterSettingsName = "Shrinkwell.ini";

// Decides which settings file is in force, relative to programFolder: the master settings
// file's "Setting" when that file exists, then the first "/Ini" parameter when it names an
// existing file; whatever names no existing file falls back to "Shrinkwell.ini".
std::string ResolveSettingName(const std::string& programFolder,
                               const std::vector<std::string>& params);

// Copies the settings file currentFile, as it is on disk, into its own folder under the
// file-name part of newName, replacing a file of that name. Silent when the copy fails.
void CopySettingsFile(const std::string& currentFile, const std::string& newName);

}  // namespace sw
