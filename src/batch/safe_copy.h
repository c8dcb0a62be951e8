#pragma once

#include <QString>

namespace sw {

// Copies source to dest, replacing a file that is there, without ever leaving a partial dest:
// the bytes go to a temporary file in dest's folder, which is then renamed over dest. Returns
// false when the copy failed; dest and every other file are then as they were. A file at dest
// whose owner may not write it (marked read-only) is left alone and the copy fails, for root
// as well, and so is anything at dest that is not a regular file.
bool CopyReplacing(const QString& source, const QString& dest);

// True when both paths reach the same existing file (same device and inode, following links).
bool SameFile(const QString& a, const QString& b);

}  // namespace sw
