/*
 * Walks a folder tree depth first and gathers the readable pictures, along with the entries it had
 * to leave out and why. ScanFolder puts a closing "/" on the folder and hands it to a TScan, where
 * Collect reads and sorts one folder's names, Look judges each entry and Take adds a picture. Look
 * calls Collect again for a sub-folder, so the two recurse together. Results build up in scan_,
 * and full_ ends the walk on every level once the limit is passed.
 */
#include "batch/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "pipeline/formats/load_picture.h"

namespace sw {
namespace {

// Changes A to Z only and leaves other bytes alone, so the order depends on no locale and
// multi-byte characters stay whole.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return s;
}

// Names equal but for case, such as "A.jpg" and "a.jpg", are ordered by their bytes, "A.jpg"
// first. Without this the sort could leave them in either order.
bool NameLess(const std::string& a, const std::string& b) {
  const std::string la = Lower(a), lb = Lower(b);
  return la != lb ? la < lb : a < b;
}

std::string Because(const char* what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

struct Name {
  std::string name;
  unsigned char type;  // d_type: DT_DIR for a folder, DT_UNKNOWN when the file system does not say
};

using Identity = std::pair<dev_t, ino_t>;

// Serves one scan: rules_ is a reference that must outlive the object, and Run moves the result
// out of scan_.
class TScan {
 public:
  TScan(const std::string& base, const FolderScanRules& rules) : base_(base), rules_(rules) {
    for (const std::string& folder : rules.excluded) {
      struct stat st {};
      // stat follows links, so an excluded folder named through a link is still matched. One that
      // does not exist has no identity and is left out.
      if (!folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        excluded_.insert({st.st_dev, st.st_ino});
      }
    }
  }

  FolderScan Run() {
    struct stat st {};
    const std::string top = base_.substr(0, base_.size() - 1);
    // The closing "/" in base_ makes a link given as the added folder count as the folder it leads
    // to. When stat fails, Collect still runs, so that List reports the reason.
    if (::stat(base_.c_str(), &st) == 0 && excluded_.count({st.st_dev, st.st_ino}) != 0) {
      PassOver(top, "is the destination folder");
    } else {
      Collect("");
    }
    return std::move(scan_);
  }

 private:
  void PassOver(const std::string& path, std::string reason) {
    scan_.passedOver.push_back({path, std::move(reason)});
  }

  // The visible names of a folder; false (and the folder passed over) when it cannot be read.
  bool List(const std::string& subFolder, std::vector<Name>& names) {
    const std::string path = base_ + subFolder;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      PassOver(path.substr(0, path.size() - 1), Because("cannot read the folder", errno));
      return false;
    }
    for (;;) {
      // readdir returns null both at the end and on failure; only an errno cleared beforehand
      // tells them apart.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
      names.push_back({entry->d_name, entry->d_type});
    }
    // Kept now because closedir may change errno.
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
      PassOver(path.substr(0, path.size() - 1), Because("cannot read the folder", error));
    }
    // After a failure midway the names read so far are still used, so a folder can be reported and
    // yet supply pictures.
    return true;
  }

  bool Picture(const std::string& name) const { return rules_.accepted(UpperExtension(name)); }

  // Takes a picture unless the limit is reached; false when it is.
  bool Take(const std::string& path, const std::string& subFolder) {
    // The check comes before adding, so only a picture beyond the limit is reported: with limit 2,
    // two pictures pass silently and a third sets full_.
    if (scan_.pictures.size() >= rules_.limit) {
      PassOver(base_.substr(0, base_.size() - 1),
               "holds more than " + std::to_string(rules_.limit) + " pictures; the first " +
                   std::to_string(rules_.limit) + " are listed");
      full_ = true;
      return false;
    }
    scan_.pictures.push_back({path, subFolder});
    return true;
  }

  // List closes the folder before any sub-folder is entered, so deep trees do not hold many
  // folders open.
  void Collect(const std::string& subFolder) {
    std::vector<Name> names;
    if (!List(subFolder, names)) return;
    if (rules_.afterListing) rules_.afterListing(base_ + subFolder);
    std::sort(names.begin(), names.end(),
              [](const Name& a, const Name& b) { return NameLess(a.name, b.name); });
    for (const Name& entry : names) {
      if (full_) return;
      Look(subFolder, entry);
    }
  }

  void Look(const std::string& subFolder, const Name& entry) {
    const std::string relative = subFolder + entry.name;
    const std::string path = base_ + relative;
    struct stat st {};
    // lstat shows a link as a link; stat would show a linked folder as a folder, and the walk
    // would follow it, perhaps in a circle.
    if (::lstat(path.c_str(), &st) != 0) {
      // Gone since the folder was read, or out of reach: worth a word when it was a folder or
      // a picture.
      if (entry.type == DT_DIR || Picture(entry.name)) {
        PassOver(path, errno == ENOENT ? std::string("vanished while the folder was read")
                                       : Because("cannot be read", errno));
      }
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      if (excluded_.count({st.st_dev, st.st_ino}) == 0) Collect(relative + "/");
      return;
    }
    // For a link, its own name counts here, not its target's.
    if (!Picture(entry.name)) return;
    if (S_ISLNK(st.st_mode)) {
      // Refills st with the target's data, which the regular-file test below then judges.
      if (::stat(path.c_str(), &st) != 0) {
        PassOver(path, Because("is a link that leads nowhere", errno));
        return;
      }
      if (S_ISDIR(st.st_mode)) return;  // links to folders are not followed
    }
    if (!S_ISREG(st.st_mode)) {
      PassOver(path, "is not a regular file");
    } else if (::access(path.c_str(), R_OK) != 0) {
      PassOver(path, Because("cannot be read", errno));
    } else {
      Take(path, subFolder);
    }
  }

  const std::string base_;
  const FolderScanRules& rules_;
  std::set<Identity> excluded_;
  FolderScan scan_;
  bool full_ = false;
};

}  // namespace

FolderScan ScanFolder(const std::string& folder, const FolderScanRules& rules) {
  // Must come first: back() is undefined on an empty string, and adding "/" would scan the root
  // folder.
  if (folder.empty()) return {{}, {{folder, "no folder named"}}};
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  return TScan(base, rules).Run();
}

}  // namespace sw
