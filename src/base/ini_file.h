#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"

namespace sw {

// A settings file: sections in brackets, one "key=value" per line.
// Sections and keys match without regard to ASCII case, values are read back trimmed and cut
// to 2047 characters, and a missing file or key yields the default. Every write rewrites the
// whole file through a temporary file and a rename, keeping all other lines and comments, so
// a crash never leaves half a settings file behind. A write holds a lock on the file's folder
// and first takes in what other programs wrote meanwhile, so that runs at once never undo each
// other's values. A write that leaves the text as it is on disk writes nothing; the writes
// of one save are gathered into one file write by TIniUpdate.
// A file that exists but cannot be read whole (too large, not a regular file, unreadable) or
// holds no settings text (binary bytes such as a picture's, or text without any "[section]"
// or "key=value" line) gives defaults and is never written: every write throws
// UnreadableMessage() instead.
// A symbolic link is read through but never written, neither through nor replaced: every
// write that would change the file throws WriteRefusal() instead.
class TIniFile {
 public:
  // Files larger than this are not read; settings files are tiny.
  static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;
  static constexpr std::size_t kMaxValueLength = 2047;

  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  // False when the file exists but could not be read whole.
  bool Readable() const { return fault_.empty(); }
  // "" when readable; else a sentence naming the file, what is wrong, and that the file is
  // left unchanged.
  std::string UnreadableMessage() const;
  // Records that the user is told that this file is unreadable or refused for writing: refused
  // writes to it then throw ReportedError, which the error report passes over. False when it
  // was recorded before (the user has been told already).
  bool MarkUnreadableReported() const;
  // "" when a write may go to the file; else, for a symbolic link, a sentence naming the file
  // and saying that it is left unchanged.
  std::string WriteRefusal() const;

  // Replaces the content by text, as if the file held it (no write happens).
  void SetText(std::string_view text);
  std::string Text() const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& defaultValue) const;
  // ReadString without the cut: for values that name files and folders, where a cut value
  // would name another one.
  std::string ReadWholeString(std::string_view section, std::string_view key,
                              const std::string& defaultValue) const;
  // Decimal with optional sign, or hexadecimal written "$1F" or "0x1F"; else the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // True for any integer other than 0; a value that is no integer gives the default.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  std::vector<std::string> ReadSections() const;

  // Each write updates the file on disk at once (or, inside a TIniUpdate, when it commits);
  // throws SettingsWriteError naming the file when it cannot be written (a refusal the user
  // was told of already: ReportedSettingsWriteError).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void EraseSection(std::string_view section);

 private:
  friend class TIniUpdate;
  struct Location {
    std::size_t sectionLine = npos;  // the "[...]" line
    std::size_t keyLine = npos;      // the "key=value" line
    std::size_t endLine = npos;      // one past the last non-blank line of the section
  };
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  Location Find(std::string_view section, std::string_view key) const;
  void Save();
  // Around each change of lines_: outside an update the lock is taken and the file re-read
  // before, and the file written after.
  class TChange;

  // Before a write, under the folder lock: takes the file's content as it is now, so that a
  // write changes one value and never puts back others that another program wrote since. The
  // file is read again every time: a change can keep its size, time and even its inode (a
  // write in place, or a freed inode number used again within the file system's time step).
  void Refresh();

  std::string fileName_;
  std::vector<std::string> lines_;
  bool crlf_ = false;
  std::string fault_;  // why the file could not be read whole; "" when it was
  std::optional<std::string> onDisk_;  // the file's bytes as last read or written; none when absent
  int updates_ = 0;                    // TIniUpdates open on this object
  bool pending_ = false;               // changed inside an update, not yet written
};

// Gathers the writes of one save into one file write. Constructed on a TIniFile, it takes
// the settings folder's lock and the file's current content once; the writes then change only
// the text in memory, and Commit writes the file once (when anything changed), throwing as a
// write does. Without Commit (an exception on the way) nothing is written. An update inside
// another one of the same object joins it: only the outer Commit writes.
class TIniUpdate {
 public:
  explicit TIniUpdate(TIniFile& ini);
  ~TIniUpdate();
  TIniUpdate(const TIniUpdate&) = delete;
  TIniUpdate& operator=(const TIniUpdate&) = delete;
  void Commit();

 private:
  TIniFile& ini_;
  TFolderLock lock_;
};

// Parses a whole number the way settings values are read; false when text holds none.
bool ParseIniInteger(std::string_view text, int& value);

// Writes bytes to path with ReplaceFileContent (app/atomic_file.h). Throws sw::Error naming
// the file and the system's reason on failure.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace sw
