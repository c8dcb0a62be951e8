#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <utility>

namespace sw {

// Writes bytes to dest, replacing a file that is there, without ever leaving a partial dest:
// the bytes go to a temporary file in dest's folder, which is renamed over dest only after
// every write, fsync and close has succeeded (app/atomic_file.h). Returns false when the write
// failed, with reason (when given) set to what failed and the system's text ("write failed (No
// space left on device)"); dest and every other file are then as they were. A file at dest
// whose owner may not write it (marked read-only) is left alone and the write fails, for root
// as well, and so is anything at dest that is not a regular file or a symbolic link. A link
// at dest is replaced itself: the file it leads to is never written. Empty bytes are refused: no
// picture is empty. The first write into a folder also removes temporary files that an
// earlier, crashed run left there.
bool WriteReplacing(const QString& dest, std::string_view bytes, QString* reason = nullptr);

// WriteReplacing for a dest that did not exist when its name was chosen: it is never replaced.
// When a file has appeared there meanwhile, false is returned with existed set, and that file
// stays as it is.
bool WriteNew(const QString& dest, std::string_view bytes, bool& existed,
              QString* reason = nullptr);

// True when something other than a folder is at path (a link is followed).
bool IsExistingFile(const QString& path);

// WriteReplacing with the bytes of the file source.
bool CopyReplacing(const QString& source, const QString& dest, QString* reason = nullptr);

// True when both paths reach the same existing file (same device and inode, following links).
bool SameFile(const QString& a, const QString& b);

// Device and inode of a file: names that differ but reach one file (a link, a folder that
// ignores case) give the same identity.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;
// The identity of the file at path, links followed; false when nothing is there.
bool IdentityOf(const QString& path, FileIdentity& identity);

}  // namespace sw
