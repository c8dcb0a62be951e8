#include "batch/folder_scan.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "pipeline/formats/load_picture.h"

namespace sw {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return s;
}

bool NameLess(const std::string& a, const std::string& b) {
  const std::string la = Lower(a), lb = Lower(b);
  return la != lb ? la < lb : a < b;
}

struct Entry {
  std::string name;
  bool folder;
};

// The visible entries of one folder, sorted; links to folders count as neither.
std::vector<Entry> ListFolder(const std::string& folder) {
  std::vector<Entry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code typeError;
    const bool link = it->is_symlink(typeError);
    if (!link && it->is_directory(typeError)) {
      entries.push_back({std::move(name), true});
    } else if (it->is_regular_file(typeError)) {  // follows a link to a file
      entries.push_back({std::move(name), false});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
  return entries;
}

void Collect(const std::string& folder, const std::string& subFolder,
             const std::function<bool(const std::string&)>& accepted, std::size_t limit,
             std::vector<FoundPicture>& found) {
  for (const Entry& entry : ListFolder(folder + subFolder)) {
    if (found.size() >= limit) return;
    const std::string relative = subFolder + entry.name;
    if (entry.folder) {
      Collect(folder, relative + "/", accepted, limit, found);
    } else if (accepted(UpperExtension(entry.name)) &&
               ::access((folder + relative).c_str(), R_OK) == 0) {
      found.push_back({folder + relative, subFolder});
    }
  }
}

}  // namespace

std::vector<FoundPicture> PicturesBelow(const std::string& folder,
                                        const std::function<bool(const std::string&)>& accepted,
                                        std::size_t limit) {
  std::vector<FoundPicture> found;
  if (folder.empty()) return found;
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  Collect(base, "", accepted, limit, found);
  return found;
}

}  // namespace sw
