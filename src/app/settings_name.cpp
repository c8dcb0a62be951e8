/*
 * Settles which settings file name applies, later sources overriding earlier ones, and duplicates
 * a settings file inside its own folder.
 */
#include "app/settings_name.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/command_line.h"
#include "app/ini_file.h"

namespace sw {

std::string ResolveSettingName(const std::string& programFolder,
                               const std::vector<std::string>& params) {
  std::string name = kMasterSettingsName;
  const std::string master = programFolder + kMasterSettingsName;
  if (FileExists(master)) {
    name = TIniFile(master).ReadString("Main", "Setting", kMasterSettingsName);
    if (!FileExists(programFolder + name)) name = kMasterSettingsName;
  }
  const std::string ini = FindParam(params, "/Ini");
  if (!ini.empty()) {
    // Replaces the master file's choice before the check, so a missing "/Ini" file leads to the
    // default name, not back to that choice.
    name = ini;
    if (!FileExists(programFolder + name)) name = kMasterSettingsName;
  }
  return name;
}

void CopySettingsFile(const std::string& currentFile, const std::string& newName) {
  const auto slash = currentFile.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : currentFile.substr(0, slash + 1);
  // Without a slash, npos + 1 wraps to 0 and the whole name stays; "sets/b.ini" gives "b.ini".
  const std::string fileName = newName.substr(newName.rfind('/') + 1);
  if (fileName.empty() || !FileExists(currentFile)) return;
  const std::string target = folder + fileName;
  std::error_code ec;
  // A target that does not exist yet makes this false through ec, without throwing, and the copy
  // proceeds.
  if (std::filesystem::equivalent(currentFile, target, ec)) return;
  try {
    std::ifstream in(currentFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A failed open ends here, before target could be replaced with empty content.
    if (!in.good() && !in.eof()) return;
    WriteFileAtomically(target, bytes.str());
  } catch (const std::exception&) {
    // A failed copy is silent; the browser goes on with the old file.
  }
}

}  // namespace sw
