#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sw {

// A settings file: sections in brackets, one "key=value" per line.
// Sections and keys match without regard to ASCII case, values are read back trimmed and cut
// to 2047 characters, and a missing file or key yields the default. Every write rewrites the
// whole file through a temporary file and a rename, keeping all other lines and comments, so
// a crash never leaves half a settings file behind.
class TIniFile {
 public:
  // Files larger than this are not read (they give defaults); settings files are tiny.
  static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;
  static constexpr std::size_t kMaxValueLength = 2047;

  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  // Replaces the content by text, as if the file held it (no write happens).
  void SetText(std::string_view text);
  std::string Text() const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& defaultValue) const;
  // Decimal with optional sign, or hexadecimal written "$1F" or "0x1F"; else the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // True for any integer other than 0; a value that is no integer gives the default.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  std::vector<std::string> ReadSections() const;

  // Each write updates the file on disk at once; throws sw::Error naming the file when it
  // cannot be written.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void EraseSection(std::string_view section);

 private:
  struct Location {
    std::size_t sectionLine = npos;  // the "[...]" line
    std::size_t keyLine = npos;      // the "key=value" line
    std::size_t endLine = npos;      // one past the last non-blank line of the section
  };
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  Location Find(std::string_view section, std::string_view key) const;
  void Save() const;

  std::string fileName_;
  std::vector<std::string> lines_;
  bool crlf_ = false;
};

// Parses a whole number the way settings values are read; false when text holds none.
bool ParseIniInteger(std::string_view text, int& value);

// Writes bytes to path through a temporary file in the same folder and a rename; follows a
// symbolic link to the file it names. Throws sw::Error naming the file on failure.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace sw
