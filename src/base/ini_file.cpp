#include "base/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "base/atomic_file.h"
#include "base/error.h"

namespace sw {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v';
}

std::mutex gRecordMutex;

// Unreadable files the user has been told about, by name.
std::set<std::string>& UnreadableReported() {
  static std::set<std::string> files;
  return files;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The name of a "[name]" line, or false when the line is no section header.
bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

// Splits "key=value"; false for comments and lines without "=".
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  const auto trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return false;
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return true;
}

// Why text cannot be a settings file's; nullptr when it can. A NUL byte: a picture or other
// binary file always holds some, settings text never does. Text with lines other than blank
// ones and comments, yet not one "[section]" or "key=value" line, is no settings text either
// (a byte-order mark before a line is allowed); keys without a section are a damaged settings
// file, which is read and written as such.
const char* NotSettingsText(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "it holds binary bytes";
  bool content = false;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(start, end - start));
    if (line.starts_with("\xef\xbb\xbf")) line = Trim(line.substr(3));
    std::string_view name, key, value;
    if (SectionName(line, name) || KeyValue(line, key, value)) return nullptr;
    if (!line.empty() && line.front() != ';') content = true;
    start = end + 1;
  }
  return content ? "it holds no \"[section]\" nor \"key=value\" line" : nullptr;
}

}  // namespace

bool ParseIniInteger(std::string_view text, int& value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  long long v = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f') {
      digit = Lower(c) - 'a' + 10;
    } else {
      return false;
    }
    v = v * base + digit;
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (negative) v = -v;
  // Hexadecimal values cover the full 32 bits (colours are written that way by some tools).
  if (base == 16 && v > INT_MAX && v <= 0xFFFFFFFFLL) v -= 0x100000000LL;
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  // Only a regular file is read: a pipe or device named like a settings file would block or
  // never end, and a folder holds no text. Non-blocking, so that opening a pipe returns.
  const int fd = ::open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) fault_ = std::string("cannot be opened (") + std::strerror(errno) + ")";
    return;
  }
  onDisk_.emplace();
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fault_ = "is not a regular file";
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileSize) {
    fault_ = "is larger than " + std::to_string(kMaxFileSize / (1024 * 1024)) + " MB";
  }
  if (!fault_.empty() || st.st_size == 0) {
    ::close(fd);
    return;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const auto n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fault_ = std::string("cannot be read (") + std::strerror(errno) + ")";
    if (n <= 0) break;  // shrunk meanwhile: keep what was there
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!fault_.empty()) return;
  text.resize(done);
  // Anything else named as a settings file (a picture given to --settings) is neither read nor
  // ever written.
  if (const char* why = NotSettingsText(text)) {
    fault_ = std::string("is not a settings file (") + why + ")";
    return;
  }
  SetText(text);
  onDisk_ = std::move(text);
}

void TIniFile::Refresh() {
  struct stat st {};
  // Gone: what this object holds stands, and is written anew.
  if (::stat(fileName_.c_str(), &st) != 0) {
    onDisk_.reset();
    return;
  }
  TIniFile fresh(fileName_);
  lines_ = std::move(fresh.lines_);
  crlf_ = fresh.crlf_;
  fault_ = std::move(fresh.fault_);
  onDisk_ = std::move(fresh.onDisk_);
}

class TIniFile::TChange {
 public:
  explicit TChange(TIniFile& ini) : ini_(ini) {
    if (ini_.updates_ > 0) return;
    lock_.emplace(ini_.fileName_);
    ini_.Refresh();
  }
  // Writes the change, or leaves it to the update's Commit.
  void Done() {
    if (ini_.updates_ > 0) {
      ini_.pending_ = true;
    } else {
      ini_.Save();
    }
  }

 private:
  TIniFile& ini_;
  std::optional<TFolderLock> lock_;
};

TIniUpdate::TIniUpdate(TIniFile& ini) : ini_(ini), lock_(ini.fileName_) {
  if (ini_.updates_++ == 0) ini_.Refresh();
}

TIniUpdate::~TIniUpdate() {
  if (--ini_.updates_ == 0) ini_.pending_ = false;
}

void TIniUpdate::Commit() {
  if (ini_.updates_ != 1 || !ini_.pending_) return;
  ini_.pending_ = false;
  ini_.Save();
}

std::string TIniFile::WriteRefusal() const {
  struct stat st {};
  if (::lstat(fileName_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  return "The settings file \"" + fileName_ +
         "\" is a symbolic link: settings are written only into regular files, so it is left "
         "unchanged.";
}

std::string TIniFile::UnreadableMessage() const {
  if (fault_.empty()) return {};
  return "The settings file \"" + fileName_ + "\" " + fault_ +
         ": its settings are not used, and it is left unchanged.";
}

void TIniFile::SetText(std::string_view text) {
  lines_.clear();
  crlf_ = text.find("\r\n") != std::string_view::npos;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    // Every carriage return at a line's end goes: one left behind would turn into a line
    // break of its own kind once the line is written back.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    start = end + 1;
  }
}

std::string TIniFile::Text() const {
  const char* eol = crlf_ ? "\r\n" : "\n";
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    text += eol;
  }
  return text;
}

TIniFile::Location TIniFile::Find(std::string_view section, std::string_view key) const {
  Location loc;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (SectionName(lines_[i], name)) {
      if (loc.sectionLine != npos) break;  // the first matching section ends here
      if (SameText(name, Trim(section))) {
        loc.sectionLine = i;
        loc.endLine = i + 1;
      }
      continue;
    }
    if (loc.sectionLine == npos) continue;
    if (!Trim(lines_[i]).empty()) loc.endLine = i + 1;
    std::string_view k, v;
    if (loc.keyLine == npos && !key.empty() && KeyValue(lines_[i], k, v) &&
        SameText(k, Trim(key))) {
      loc.keyLine = i;
    }
  }
  return loc;
}

bool TIniFile::SectionExists(std::string_view section) const {
  return Find(section, {}).sectionLine != npos;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Find(section, key).keyLine != npos;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string& defaultValue) const {
  const auto loc = Find(section, key);
  if (loc.keyLine == npos) return defaultValue;
  std::string_view k, v;
  KeyValue(lines_[loc.keyLine], k, v);
  return std::string(v.substr(0, kMaxValueLength));
}

std::string TIniFile::ReadWholeString(std::string_view section, std::string_view key,
                                      const std::string& defaultValue) const {
  const auto loc = Find(section, key);
  if (loc.keyLine == npos) return defaultValue;
  std::string_view k, v;
  KeyValue(lines_[loc.keyLine], k, v);
  return std::string(v);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const auto loc = Find(section, key);
  if (loc.keyLine == npos) return defaultValue;
  int value;
  return ParseIniInteger(ReadString(section, key, {}), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> sections;
  for (const auto& line : lines_) {
    std::string_view name;
    if (SectionName(line, name)) sections.emplace_back(name);
  }
  return sections;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // A value or key with a line break would spill into the next line; keep it on one line.
  std::string clean(value);
  for (char& c : clean) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  std::string line = std::string(Trim(key)) + "=" + clean;
  TChange change(*this);
  const auto loc = Find(section, key);
  if (loc.keyLine != npos) {
    lines_[loc.keyLine] = line;
  } else if (loc.sectionLine != npos) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(loc.endLine), line);
  } else {
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    std::string header(1, '[');
    header.append(Trim(section)).push_back(']');
    lines_.push_back(std::move(header));
    lines_.push_back(line);
  }
  change.Done();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(std::string_view section) {
  TChange change(*this);
  if (!fault_.empty()) Save();  // refuses, and says why
  const auto loc = Find(section, {});
  if (loc.sectionLine == npos) return;
  std::size_t end = loc.sectionLine + 1;
  std::string_view name;
  while (end < lines_.size() && !SectionName(lines_[end], name)) ++end;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(loc.sectionLine),
               lines_.begin() + static_cast<std::ptrdiff_t>(end));
  change.Done();
}

bool TIniFile::MarkUnreadableReported() const {
  const std::lock_guard lock(gRecordMutex);
  return UnreadableReported().insert(fileName_).second;
}

void TIniFile::Save() {
  if (!fault_.empty()) {
    // A file that could not be read whole would lose what was not read.
    const std::lock_guard lock(gRecordMutex);
    if (!UnreadableReported().insert(fileName_).second) {
      throw ReportedSettingsWriteError(UnreadableMessage());
    }
    throw SettingsWriteError(UnreadableMessage());
  }
  std::string text = Text();
  if (onDisk_ && *onDisk_ == text) return;  // nothing to change
  // No write goes through a link (nor replaces it): its file may lie anywhere.
  if (const std::string refusal = WriteRefusal(); !refusal.empty()) {
    const std::lock_guard lock(gRecordMutex);
    if (!UnreadableReported().insert(fileName_).second) {
      throw ReportedSettingsWriteError(refusal);
    }
    throw SettingsWriteError(refusal);
  }
  try {
    WriteFileAtomically(fileName_, text);
  } catch (const Error& e) {
    throw SettingsWriteError(e.what());
  }
  onDisk_ = std::move(text);
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string reason;
  if (!ReplaceFileContent(path, bytes, reason)) {
    throw Error("Cannot write the settings file \"" + path + "\": " + reason);
  }
}

}  // namespace sw
