#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "base/error.h"

namespace sw {
namespace {

constexpr std::size_t kRandomLength = kTemporaryRandomLength;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string Failure(const char* what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

std::string RandomSuffix() {
  unsigned char bytes[kRandomLength] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's random bytes, process number and clock keep names apart; a name
    // that is taken anyway only costs another attempt.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t seed = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^
                         static_cast<std::uint64_t>(now.tv_nsec);
    for (auto& b : bytes) b = static_cast<unsigned char>(seed >>= 7);
  }
  std::string suffix;
  for (const unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::function<void(const std::string&)>& TemporaryCreatedHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file with its lock. The lock is held through a second descriptor, so that
// closing the written one (and seeing its error) does not free the file for a cleaner
// before the rename.
struct TTemporary {
  std::string path;
  int fd = -1;
  int lockFd = -1;
  ~TTemporary() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
    if (lockFd >= 0) ::close(lockFd);
  }
};

// Whether fd is still the file that path names.
bool StillNamed(int fd, const std::string& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool CreateTemporary(const std::string& target, TTemporary& tmp, std::string& reason) {
  const std::string folder = FolderOf(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        folder + "/" + std::string(kTemporaryPrefix) + RandomSuffix();
    // 0666 lets the umask decide the bits of a new file, as for any other new file.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      reason = Failure("cannot create a temporary file", errno);
      return false;
    }
    if (TemporaryCreatedHook()) TemporaryCreatedHook()(name);
    const int lockFd = ::dup(fd);
    if (lockFd < 0) {
      reason = Failure("cannot create a temporary file", errno);
      ::close(fd);
      ::unlink(name.c_str());
      return false;
    }
    ::flock(lockFd, LOCK_EX);
    // Until the lock was taken, another program's cleaner could have taken the unlocked file
    // for a crashed run's and removed it; the name may even be another file by now.
    if (!StillNamed(fd, name)) {
      ::close(fd);
      ::close(lockFd);
      continue;
    }
    tmp.path = name;
    tmp.fd = fd;
    tmp.lockFd = lockFd;
    return true;
  }
  reason = "cannot create a temporary file (every name taken)";
  return false;
}

bool WriteAll(int fd, std::string_view bytes, std::string& reason) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = Failure("write failed", errno);
      return false;
    }
    if (n == 0) {
      reason = Failure("write failed", EIO);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kRandomLength) return false;
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return false;
  for (const char c : name.substr(kTemporaryPrefix.size())) {
    if (!IsLetterOrDigit(c)) return false;
  }
  return true;
}

void SetTemporaryCreatedHook(std::function<void(const std::string&)> hook) {
  TemporaryCreatedHook() = std::move(hook);
}

namespace {

void (*beforePlacing)(const std::string&) = nullptr;

// Puts tmp in place at target: replacing whatever is there, or only when nothing is.
bool Place(TTemporary& tmp, const std::string& target, bool replace, std::string& reason,
           bool& existed) {
  if (beforePlacing != nullptr) beforePlacing(target);
  if (replace) {
    if (::rename(tmp.path.c_str(), target.c_str()) != 0) {
      reason = Failure("cannot replace the file", errno);
      return false;
    }
  } else if (::renameat2(AT_FDCWD, tmp.path.c_str(), AT_FDCWD, target.c_str(),
                         RENAME_NOREPLACE) != 0) {
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
      // A file system without the flag: a hard link is made only where no name is.
      error = ::link(tmp.path.c_str(), target.c_str()) == 0 ? 0 : errno;
      if (error == 0) return true;  // tmp's own name goes with TTemporary
    }
    existed = error == EEXIST;
    reason = Failure("cannot create the file", error);
    return false;
  }
  tmp.path.clear();  // renamed: nothing to remove
  return true;
}

bool WriteFile(const std::string& path, std::string_view bytes, std::string& reason,
               bool replace, bool& existed) {
  // The name's own entry is replaced, whatever it is: a link is never followed, so that the
  // file it leads to (anywhere) stays untouched, and the temporary file is made beside the name.
  const std::string& target = path;
  struct stat old {};
  const bool replacing = ::lstat(target.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) {
    reason = Failure("cannot replace the file", EISDIR);
    return false;
  }
  TTemporary tmp;
  if (!CreateTemporary(target, tmp, reason)) return false;
  if (!WriteAll(tmp.fd, bytes, reason)) return false;
  // A replaced regular file keeps its bits; a link's are no file's.
  if (replace && replacing && S_ISREG(old.st_mode) && ::fchmod(tmp.fd, old.st_mode & 07777) != 0) {
    reason = Failure("cannot set the permissions", errno);
    return false;
  }
  if (::fsync(tmp.fd) != 0) {
    reason = Failure("write failed", errno);
    return false;
  }
  const int fd = tmp.fd;
  tmp.fd = -1;
  if (::close(fd) != 0) {
    reason = Failure("write failed", errno);
    return false;
  }
  if (!Place(tmp, target, replace, reason, existed)) return false;
  // The rename itself lasts only once the folder is on disk; a failure here loses nothing
  // that is not already written, so it is not reported.
  const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace

bool ReplaceFileContent(const std::string& path, std::string_view bytes, std::string& reason) {
  bool existed = false;
  return WriteFile(path, bytes, reason, true, existed);
}

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string& reason,
                  bool& existed) {
  existed = false;
  return WriteFile(path, bytes, reason, false, existed);
}

void SetBeforePlacingHook(void (*hook)(const std::string& target)) { beforePlacing = hook; }

int RemoveStaleTemporaryFiles(const std::string& folder) {
  const int dirFd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {
    }, named{};
    // Only a regular file whose writer is gone (its lock went with it), and only if the name
    // still reaches the file that was locked.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        ::unlinkat(dirFd, entry->d_name, 0) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

namespace {
thread_local int gFolderLockDepth = 0;
std::atomic<bool (*)()> gFolderLockCancel{nullptr};
std::atomic<int> gFolderLockWaitMs{kFolderLockWaitSeconds * 1000};
std::atomic<bool> gFolderLockGaveUp{false};

bool LockCancelled() {
  bool (*cancelled)() = gFolderLockCancel.load();
  return cancelled != nullptr && cancelled();
}
}  // namespace

void SetFolderLockCancel(bool (*cancelled)()) { gFolderLockCancel = cancelled; }

void SetFolderLockWaitForTests(int milliseconds) {
  gFolderLockWaitMs = milliseconds;
  gFolderLockGaveUp = false;
}

TFolderLock::TFolderLock(const std::string& path) {
  // flock would make a second lock of this thread wait for the first one for good.
  if (gFolderLockDepth > 0) {
    ++gFolderLockDepth;
    return;
  }
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) {
    // Steps of 20 ms: a signal, whose handler restarts a blocking flock, is seen within one.
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (error != EWOULDBLOCK) break;  // a file system without locks: hold nothing
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long long waited = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
      const bool cancelled = LockCancelled();
      if (cancelled || gFolderLockGaveUp || waited >= gFolderLockWaitMs) {
        ::close(fd_);
        fd_ = -1;
        const std::string message =
            "The settings folder \"" + folder + "\" is locked by another running program" +
            (cancelled ? "; stopped while waiting for it"
                       : "; gave up after waiting " +
                             std::to_string((gFolderLockWaitMs + 999) / 1000) + " s");
        // Said once: every later lock of an ending program gives up the same way.
        const bool told = gFolderLockGaveUp.exchange(true);
        if (told) throw ReportedError(message);
        throw Error(message);
      }
      const timespec step{0, 20 * 1000 * 1000};
      nanosleep(&step, nullptr);
    }
  }
  ++gFolderLockDepth;
}

TFolderLock::~TFolderLock() {
  --gFolderLockDepth;
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace sw
