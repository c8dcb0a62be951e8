#pragma once

#include <string>
#include <vector>

namespace sw {

// The names (without folder) of the settings files in folder: every entry whose name ends in
// ".ini" in any letter case and that is a regular file, or a link to one, which this process
// may read. Folders, devices, pipes, broken links and unreadable files are passed over, so
// that switching to a listed file never blocks or fails on opening it. Sorted by name without
// regard to case (names equal but for case in byte order); empty when folder cannot be read.
std::vector<std::string> ListSettingsFiles(const std::string& folder);

// The folder part of path, up to and including its last "/"; empty without one.
std::string FolderOf(const std::string& path);
// The part of path after its last "/".
std::string FileNameOf(const std::string& path);

// name, with ".INI" appended when its file part has no extension (as the save dialog adds
// its default extension to a typed name).
std::string WithIniExtension(const std::string& name);

}  // namespace sw
