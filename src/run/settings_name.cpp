/*
 * Picks the settings file in force and guards the places where one is written. ResolveSettingName
 * starts from the name stored in the master file, lets /Ini replace it, and puts either choice
 * through the same tests: the file must exist, then pass InsideSettingsFolder. A choice that fails
 * gives way to the master file's name. CopySettingsFile uses the same folder check before it
 * writes. Folder and name are joined here as plain strings, so a settings folder that is not empty
 * must end with a slash.
 */
#include "run/settings_name.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run/command_line.h"
#include "base/ini_file.h"

namespace sw {

namespace {

namespace fs = std::filesystem;

// Whether real is root or lies below it (both without links, "." or "..").
bool Below(const fs::path& real, const fs::path& root) {
  // Compares whole path components, not characters: for the root /a/b, /a/b/c.ini uses up the root
  // and counts as below, while /a/bc differs at its second component and does not.
  return std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first == root.end();
}

}  // namespace

bool InsideSettingsFolder(const std::string& settingsFolder, const std::string& name) {
  // An absolute name would replace the folder when the two are joined with the path operator
  // below.
  if (name.empty() || name.front() == '/') return false;
  std::error_code error;
  // canonical needs an existing folder; one that is missing sets error, and the name is refused.
  const fs::path root = fs::canonical(settingsFolder.empty() ? "." : settingsFolder, error);
  if (error) return false;
  const fs::path path = fs::path(settingsFolder.empty() ? "./" : settingsFolder) / name;
  // Settings are written only into regular files: a link, wherever it leads, is refused.
  if (fs::is_symlink(fs::symlink_status(path, error))) return false;
  // Accepts a name that does not exist yet, and resolves "..": with the folder /s/, "../x.ini"
  // becomes /x.ini, which is not below /s.
  const fs::path real = fs::weakly_canonical(path, error);
  return !error && Below(real, root);
}

// Meant for a name that InsideSettingsFolder has refused; the link test is repeated only to choose
// the sentence, and a good name would get the second one.
std::string OutsideSettingsFolderNote(const std::string& settingsFolder, const std::string& name) {
  std::error_code error;
  const fs::path path = fs::path(settingsFolder.empty() ? "./" : settingsFolder) / name;
  if (!name.empty() && name.front() != '/' && fs::is_symlink(fs::symlink_status(path, error))) {
    return "The settings file \"" + name +
           "\" is a symbolic link: settings are written only into regular files inside the "
           "settings folder \"" +
           settingsFolder + "\"; " + kMasterSettingsName + " is used instead.";
  }
  return "The settings file \"" + name + "\" lies outside the settings folder \"" +
         settingsFolder + "\"; " + kMasterSettingsName + " is used instead.";
}

std::string NamedSettingsFileFault(const std::string& path) {
  std::error_code error;
  // status follows links, so a link is judged by its target, and a dangling one "does not exist".
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return "does not exist";
  if (fs::is_directory(status)) return "is a folder";
  if (!fs::is_regular_file(status)) return "is not a regular file";
  return {};
}

std::string ResolveSettingName(const std::string& settingsFolder,
                               const std::vector<std::string>& params,
                               std::vector<std::string>* notes) {
  const auto note = [notes](std::string text) {
    if (notes != nullptr) notes->push_back(std::move(text));
  };
  std::string name = kMasterSettingsName;
  const std::string master = settingsFolder + kMasterSettingsName;
  // The master file is written whichever file is in force (it records the choice): one that is
  // a link is read, never written, and the user is told so once, here.
  if (const TIniFile masterIni(master); !masterIni.WriteRefusal().empty()) {
    if (masterIni.MarkUnreadableReported()) note(masterIni.WriteRefusal());
  }
  if (FileExists(master)) {
    name = TIniFile(master).ReadString("Main", "Setting", kMasterSettingsName);
    if (!FileExists(settingsFolder + name)) {
      name = kMasterSettingsName;
    } else if (name != kMasterSettingsName && !InsideSettingsFolder(settingsFolder, name)) {
      note(OutsideSettingsFolderNote(settingsFolder, name));
      name = kMasterSettingsName;
    }
  }
  // A refused /Ini falls back to the master file, not to the stored choice: with Setting=a.ini and
  // a missing /Ini=b.ini, the master's name is returned.
  const std::string ini = FindParam(params, "/Ini");
  if (!ini.empty()) {
    name = ini;
    if (!FileExists(settingsFolder + name)) {
      note("The settings file \"" + ini + "\" given by /Ini does not exist in the settings folder \"" +
           settingsFolder + "\"; " + kMasterSettingsName + " is used instead.");
      name = kMasterSettingsName;
    } else if (name != kMasterSettingsName && !InsideSettingsFolder(settingsFolder, name)) {
      note(OutsideSettingsFolderNote(settingsFolder, name));
      name = kMasterSettingsName;
    }
  }
  return name;
}

void CopySettingsFile(const std::string& currentFile, const std::string& newName) {
  const auto slash = currentFile.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : currentFile.substr(0, slash + 1);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  const std::string fileName = newName.substr(newName.rfind('/') + 1);
  if (fileName.empty() || !FileExists(currentFile)) return;
  const std::string target = folder + fileName;
  if (!InsideSettingsFolder(folder, fileName)) return;
  std::error_code ec;
  // Skips a copy of the file onto itself; a target that does not exist yet is not equivalent, and
  // the copy goes on.
  if (std::filesystem::equivalent(currentFile, target, ec)) return;
  try {
    std::ifstream in(currentFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that failed to open stops here, before the target could be replaced by an empty text.
    if (!in.good() && !in.eof()) return;
    WriteFileAtomically(target, bytes.str());
  } catch (const std::exception&) {
    // A failed copy is silent; the browser goes on with the old file.
  }
}

}  // namespace sw
