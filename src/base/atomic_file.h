#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sw {

// Files are replaced in one step: the bytes go to a temporary file beside the target, named
// ".shrinkwell-tmp-" and twelve random letters or digits, which is renamed over the target
// only after every write, fsync and close has succeeded. A crash leaves at most such a
// temporary file, never a half-written target. The name is hidden, of one length whatever the
// target's (so a target may use the file system's whole name length), and of a form that no
// user's file takes by chance.
inline constexpr std::string_view kTemporaryPrefix = ".shrinkwell-tmp-";
inline constexpr std::size_t kTemporaryRandomLength = 12;

// Whether name (without folder) has exactly the form of a temporary file.
bool IsTemporaryName(std::string_view name);

// Writes bytes to path that way. A symbolic link at path is never followed: the link itself is
// replaced (renamed over), and the file it leads to stays untouched; the temporary file is
// made in path's own folder. A replaced regular file keeps its permission bits; a new one (and
// one that replaces a link) gets 0666 less the umask. On failure the temporary file is
// removed, a file at path keeps its content, and false is returned with reason set to what
// failed and the system's text, such as "write failed (No space left on device)".
bool ReplaceFileContent(const std::string& path, std::string_view bytes, std::string& reason);

// Writes bytes to path the same way, but never replaces a file: the last step puts the
// temporary file in place only if nothing is at path then (renameat2 with RENAME_NOREPLACE,
// or a hard link where the file system lacks it). When something is there, the temporary file
// goes, false is returned and existed is set, so that a file that appeared after its name was
// chosen stays as it is.
bool WriteNewFile(const std::string& path, std::string_view bytes, std::string& reason,
                  bool& existed);

// For tests: called after the temporary file is written and before it is put in place, so
// that a test can make a file appear at the target in between.
void SetBeforePlacingHook(void (*hook)(const std::string& target));

// Removes the temporary files of the form above from folder that no write holds any more:
// a running write keeps a lock on its file, so those of another program at work stay.
// Nothing else is touched. Returns the number removed. A writer that loses its file to a
// cleaner in the moment between creating and locking it notices and starts again.
int RemoveStaleTemporaryFiles(const std::string& folder);

// For tests: called with the temporary file's path after it was created and before it is
// locked, the moment a cleaner of another program could take it. Empty to stop.
void SetTemporaryCreatedHook(std::function<void(const std::string&)> hook);

// An exclusive lock on the folder that holds path, for the life of the object. Writers that
// read a settings value, change it and store it again hold it, so that two programs at once
// never interleave (the counter of numbered names above all). Holds nothing when the folder
// cannot be opened. Nested locks of one thread are free: the outermost one holds the folder.
//
// While another program holds the folder, the lock waits, but not for ever: a holder that
// never lets go (a stopped run) must not hang every later run. It gives up after
// kFolderLockWaitSeconds, or as soon as the wait's cancel test (SetFolderLockCancel) says so,
// by throwing sw::Error naming the folder. After one such give-up every later lock of the
// process that has to wait gives up at once with sw::ReportedError (the user was told), so
// that a program that must end is not held, nor told again, once per write.
inline constexpr int kFolderLockWaitSeconds = 10;

class TFolderLock {
 public:
  explicit TFolderLock(const std::string& path);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

 private:
  int fd_ = -1;
};

// The test that ends a folder lock's wait early: a termination signal that arrived. A plain
// function, as it is asked between the waits' steps while a signal may come at any time.
void SetFolderLockCancel(bool (*cancelled)());

// For tests: the longest wait of a folder lock, in milliseconds (default
// kFolderLockWaitSeconds), and whether a give-up is remembered; resets the remembered one.
void SetFolderLockWaitForTests(int milliseconds);

}  // namespace sw
