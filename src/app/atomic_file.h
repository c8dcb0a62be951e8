#pragma once

#include <string>
#include <string_view>

namespace sw {

// Files are replaced in one step: the bytes go to a temporary file beside the target, named
// "<target>.swtmp-XXXXXX" (six random letters or digits), which is renamed over the target
// only after every write, fsync and close has succeeded. A crash leaves at most such a
// temporary file, never a half-written target.
inline constexpr std::string_view kTemporaryMarker = ".swtmp-";

// Writes bytes to path that way. A symbolic link at path is followed, so that a linked file
// stays linked. A replaced file keeps its permission bits; a new one gets 0666 less the
// umask. On failure the temporary file is removed, a file at path keeps its content, and
// false is returned with reason set to what failed and the system's text, such as
// "write failed (No space left on device)".
bool ReplaceFileContent(const std::string& path, std::string_view bytes, std::string& reason);

// Removes the temporary files of the pattern above from folder that no write holds any more:
// a running write keeps a lock on its file, so those of another program at work stay.
// Nothing else is touched. Returns the number removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

// An exclusive lock on the folder that holds path, for the life of the object. Writers that
// read a settings value, change it and store it again hold it, so that two programs at once
// never interleave (the counter of numbered names above all). Waits while another holds it;
// holds nothing when the folder cannot be opened. Nested locks of one thread are free: the
// outermost one holds the folder.
class TFolderLock {
 public:
  explicit TFolderLock(const std::string& path);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace sw
