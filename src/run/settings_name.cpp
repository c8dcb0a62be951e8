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
  return std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first == root.end();
}

}  // namespace

bool InsideSettingsFolder(const std::string& settingsFolder, const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  std::error_code error;
  const fs::path root = fs::canonical(settingsFolder.empty() ? "." : settingsFolder, error);
  if (error) return false;
  const fs::path path = fs::path(settingsFolder.empty() ? "./" : settingsFolder) / name;
  // A link that leads nowhere would be followed by the write, to wherever it points.
  if (fs::is_symlink(fs::symlink_status(path, error)) && !fs::exists(path, error)) return false;
  const fs::path real = fs::weakly_canonical(path, error);
  return !error && Below(real, root);
}

std::string OutsideSettingsFolderNote(const std::string& settingsFolder, const std::string& name) {
  return "The settings file \"" + name + "\" lies outside the settings folder \"" +
         settingsFolder + "\"; " + kMasterSettingsName + " is used instead.";
}

std::string ResolveSettingName(const std::string& settingsFolder,
                               const std::vector<std::string>& params,
                               std::vector<std::string>* notes) {
  const auto note = [notes](std::string text) {
    if (notes != nullptr) notes->push_back(std::move(text));
  };
  std::string name = kMasterSettingsName;
  const std::string master = settingsFolder + kMasterSettingsName;
  if (FileExists(master)) {
    name = TIniFile(master).ReadString("Main", "Setting", kMasterSettingsName);
    if (!FileExists(settingsFolder + name)) {
      name = kMasterSettingsName;
    } else if (!InsideSettingsFolder(settingsFolder, name)) {
      note(OutsideSettingsFolderNote(settingsFolder, name));
      name = kMasterSettingsName;
    }
  }
  const std::string ini = FindParam(params, "/Ini");
  if (!ini.empty()) {
    name = ini;
    if (!FileExists(settingsFolder + name)) {
      note("The settings file \"" + ini + "\" given by /Ini does not exist in the settings folder \"" +
           settingsFolder + "\"; " + kMasterSettingsName + " is used instead.");
      name = kMasterSettingsName;
    } else if (!InsideSettingsFolder(settingsFolder, name)) {
      note(OutsideSettingsFolderNote(settingsFolder, name));
      name = kMasterSettingsName;
    }
  }
  return name;
}

void CopySettingsFile(const std::string& currentFile, const std::string& newName) {
  const auto slash = currentFile.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : currentFile.substr(0, slash + 1);
  const std::string fileName = newName.substr(newName.rfind('/') + 1);
  if (fileName.empty() || !FileExists(currentFile)) return;
  const std::string target = folder + fileName;
  if (!InsideSettingsFolder(folder, fileName)) return;
  std::error_code ec;
  if (std::filesystem::equivalent(currentFile, target, ec)) return;
  try {
    std::ifstream in(currentFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.good() && !in.eof()) return;
    WriteFileAtomically(target, bytes.str());
  } catch (const std::exception&) {
    // A failed copy is silent; the browser goes on with the old file.
  }
}

}  // namespace sw
