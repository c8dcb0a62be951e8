/*
 * Decides between the program folder and a per-user folder for the settings, and fills the latter
 * when it is first created. SettingsFolder acts on the choice that PlannedSettingsFolder only
 * works out, so the two differ when the per-user folder cannot be created.
 */
#include "run/settings_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "run/program_folder.h"
#include "run/settings_folder.h"

namespace sw {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  // The record belongs to the C library and a later call may overwrite it, so the path is copied
  // out at once.
  const passwd* account = ::getpwuid(::getuid());
  return account != nullptr && account->pw_dir != nullptr ? std::string(account->pw_dir) : "";
}

// access() also answers "no" for a folder on a file system mounted read-only.
bool Writable(const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; }

}  // namespace

std::string UserSettingsFolder() {
  // A relative XDG_CONFIG_HOME is not used, as freedesktop.org asks.
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    config = WithTrailingSlash(home) + ".config";
  }
  return WithTrailingSlash(config) + "shrinkwell/";
}

std::string ChooseSettingsFolder(const std::string& programFolder, bool programFolderWritable,
                                 const std::string& userFolder) {
  if (programFolderWritable || userFolder.empty()) return programFolder;
  return userFolder;
}

bool SeedSettingsFolder(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An existing folder is left alone, even an empty one, so settings files the user deleted do not
  // come back.
  if (fs::is_directory(to, ec)) return true;
  fs::create_directories(to, ec);
  // Asks for the folder itself, since create_directories also returns false when there was nothing
  // to create.
  if (!fs::is_directory(to, ec)) return false;
  for (const std::string& name : ListSettingsFiles(from)) {
    const std::string target = WithTrailingSlash(to) + name;
    // The copy is the user's own: a read-only file in the program folder becomes writable.
    if (fs::copy_file(from + name, target, fs::copy_options::skip_existing, ec)) {
      fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::add, ec);
    }
  }
  return true;
}

std::string PlannedSettingsFolder() {
  const std::string program = ProgramFolder();
  return ChooseSettingsFolder(program, Writable(program), UserSettingsFolder());
}

std::string SettingsFolder() {
  const std::string program = ProgramFolder();
  const std::string folder = PlannedSettingsFolder();
  // The comparison comes first, so the program folder is never seeded from itself.
  if (folder == program || SeedSettingsFolder(program, folder)) return folder;
  return program;
}

}  // namespace sw
