/*
 * Asks Linux for the path of the running executable once and remembers its folder; a folder set by
 * SetProgramFolder wins over it until an empty one is set.
 */
#include "run/program_folder.h"

#include <unistd.h>

#include <climits>
#include <mutex>

namespace sw {
namespace {

std::string& OverrideFolder() {
  static std::string folder;
  return folder;
}

std::string ExecutableFolder() {
  char buffer[PATH_MAX + 1];
  // readlink adds no terminating zero, so the string takes its length from n.
  const auto n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

std::string WithTrailingSlash(std::string text) {
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

std::string ProgramFolder() {
  if (!OverrideFolder().empty()) return OverrideFolder();
  static const std::string folder = ExecutableFolder();
  return folder;
}

void SetProgramFolder(const std::string& folder) { OverrideFolder() = WithTrailingSlash(folder); }

}  // namespace sw
