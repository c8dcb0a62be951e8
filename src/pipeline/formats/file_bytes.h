#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sw {

// Largest file we read whole into memory; beyond it a picture file is refused as unreadable.
constexpr std::uint64_t kMaxWholeFileBytes = 1ull << 30;

bool FileExists(const std::string& fileName);

// Opens a file for reading, but only a regular file: a named pipe, device or folder is
// refused before it is opened, since opening or reading a pipe blocks until some writer
// comes and a device may never end. Returns the descriptor (the caller closes it), or -1
// with fault set to "cannot open file" or "not a regular file (<kind>)".
int OpenRegularFile(const std::string& fileName, std::string& fault);

// Closes a descriptor on every way out.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor();
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Reads the whole file into bytes; false when it cannot be opened or read, is no regular
// file, or is larger than maxBytes. fault, when given, receives the reason.
bool ReadFileBytes(const std::string& fileName, std::vector<std::uint8_t>& bytes,
                   std::uint64_t maxBytes = kMaxWholeFileBytes, std::string* fault = nullptr);

// Reads at most limit bytes from the start of the file (checked like ReadFileBytes); size,
// when given, receives the whole file's size.
bool ReadFileHead(const std::string& fileName, std::vector<std::uint8_t>& bytes,
                  std::size_t limit, std::uint64_t* size = nullptr);

// Creates or overwrites the file with bytes; false when it cannot be written completely.
bool WriteFileBytes(const std::string& fileName, const std::uint8_t* bytes, std::size_t size);

// The extension from the last "." of the name part, with the dot, in lower case ("" if none).
std::string LowerExtension(const std::string& fileName);

}  // namespace sw
