#include "batch/safe_copy.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <string>

#include "base/atomic_file.h"
#include "base/file_name.h"
#include "pipeline/formats/file_bytes.h"

namespace sw {
namespace {

bool StatFile(const QString& path, struct stat& st) {
  return stat(FileNameBytes(path).c_str(), &st) == 0;
}

// Why an existing dest may not be replaced; "" when it may. Only a regular file whose
// owner-write bit is set may go, or a symbolic link: the write replaces the link itself and
// never reaches the file it leads to. Checked on the bits rather than with access(), so that
// root honours "read-only" as well.
QString ReplaceRefusal(const QString& dest) {
  struct stat st {};
  if (lstat(FileNameBytes(dest).c_str(), &st) != 0) return {};  // nothing there yet
  if (S_ISLNK(st.st_mode)) return {};
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if ((st.st_mode & S_IWUSR) == 0) return "the file is read-only";
  return {};
}

// Once per folder and process: a crashed run's temporary files go when the folder is used
// again. Once only, so that a long run does not list a large folder for every file.
void CleanFolderOnce(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  {
    const std::lock_guard lock(mutex);
    if (!cleaned.insert(folder).second) return;
  }
  RemoveStaleTemporaryFiles(folder);
}

bool Fail(QString* reason, const QString& text) {
  if (reason != nullptr) *reason = text;
  return false;
}

}  // namespace

bool SameFile(const QString& a, const QString& b) {
  struct stat sa {
  }, sb{};
  return StatFile(a, sa) && StatFile(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IdentityOf(const QString& path, FileIdentity& identity) {
  struct stat st {};
  if (!StatFile(path, st)) return false;
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

bool WriteReplacing(const QString& dest, std::string_view bytes, QString* reason) {
  if (bytes.empty()) return Fail(reason, "the converted picture is empty");
  const QString refusal = ReplaceRefusal(dest);
  if (!refusal.isEmpty()) return Fail(reason, refusal);
  const std::string path = FileNameBytes(dest);
  CleanFolderOnce(path.substr(0, path.rfind('/') + 1));
  std::string why;
  if (!ReplaceFileContent(path, bytes, why)) return Fail(reason, QString::fromStdString(why));
  return true;
}

bool WriteNew(const QString& dest, std::string_view bytes, bool& existed, QString* reason) {
  existed = false;
  if (bytes.empty()) return Fail(reason, "the converted picture is empty");
  const std::string path = FileNameBytes(dest);
  CleanFolderOnce(path.substr(0, path.rfind('/') + 1));
  std::string why;
  if (!WriteNewFile(path, bytes, why, existed)) return Fail(reason, QString::fromStdString(why));
  return true;
}

bool IsExistingFile(const QString& path) {
  struct stat st {};
  return StatFile(path, st) && !S_ISDIR(st.st_mode);
}

bool CopyReplacing(const QString& source, const QString& dest, QString* reason) {
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!ReadFileBytes(FileNameBytes(source), bytes, kMaxWholeFileBytes, &why)) {
    return Fail(reason, QString::fromStdString(why));
  }
  return WriteReplacing(
      dest, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), reason);
}

}  // namespace sw
