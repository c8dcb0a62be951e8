/*
 * Lists the settings files of a folder and takes their paths apart by plain text rules.
 * ListSettingsFiles filters by name before it asks the file system about an entry, then sorts what
 * is left.
 */
#include "run/settings_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace sw {
namespace {

char Lower(char c) {
  // Changes ASCII letters only, so the result does not depend on the locale.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithIni(const std::string& name) {
  static const std::string kIni = ".ini";
  if (name.size() < kIni.size()) return false;
  // The length check above keeps this subtraction from wrapping below zero.
  const auto tail = name.size() - kIni.size();
  for (std::size_t i = 0; i < kIni.size(); ++i) {
    if (Lower(name[tail + i]) != kIni[i]) return false;
  }
  return true;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const auto lower = [](const std::string& s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
  };
  const std::string la = lower(a), lb = lower(b);
  // The byte order breaks ties, so "A.ini" comes before "a.ini" whatever order the folder lists
  // them in.
  return la != lb ? la < lb : a < b;
}

// stat follows links: a link counts as what it names; a broken one fails here.
bool IsReadableRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::vector<std::string> ListSettingsFiles(const std::string& folder) {
  std::vector<std::string> names;
  const std::string base = folder.empty() ? std::string("./") : folder;
  std::error_code ec;
  std::filesystem::directory_iterator it(base, ec), end;
  // Errors end the loop instead of throwing; names found before one are still returned.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!EndsWithIni(name)) continue;
    if (IsReadableRegularFile(it->path().string())) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  // Without a "/", rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
  return path.substr(path.rfind('/') + 1);
}

std::string WithIniExtension(const std::string& name) {
  const std::string file = FileNameOf(name);
  // Only the file part counts: "my.dir/photo" becomes "my.dir/photo.INI", while "a.txt" and "dir/"
  // stay as they are.
  if (file.empty() || file.find('.') != std::string::npos) return name;
  return name + ".INI";
}

}  // namespace sw
