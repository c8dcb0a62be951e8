/*
 * Reads and writes files through POSIX descriptors and streams, reporting failure by return value
 * instead of by exception. Both readers go through OpenRegularFile, wrap its result in
 * TFileDescriptor, take the size from fstat on the open descriptor and fill the buffer with
 * ReadUpTo. The whole-file reader demands the full size, while the head reader accepts fewer
 * bytes.
 */
#include "pipeline/formats/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace sw {
namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "not a regular file (a folder)";
  if (S_ISFIFO(mode)) return "not a regular file (a named pipe)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
  if (S_ISSOCK(mode)) return "not a regular file (a socket)";
  return "not a regular file";
}

// Reads into out until size bytes or the end of the file; the number of bytes read.
std::size_t ReadUpTo(int fd, std::uint8_t* out, std::size_t size) {
  // One read may return fewer bytes than asked, so this loops; a read error ends it just like the
  // end of the file, and callers notice by the count.
  std::size_t done = 0;
  while (done < size) {
    const auto n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

int OpenRegularFile(const std::string& fileName, std::string& fault) {
  struct stat st {};
  if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) {
    fault = "cannot open file";
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    fault = KindOf(st.st_mode);
    return -1;
  }
  // Non-blocking, so that a pipe put in the file's place since the check cannot hang the
  // open; the type is checked again on what was opened.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fault = "cannot open file";
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fault = KindOf(st.st_mode);
    ::close(fd);
    return -1;
  }
  // The flag was for the open alone; callers get a descriptor in blocking mode. If fcntl fails,
  // the descriptor is still returned.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// A failed open's -1 may be wrapped too; it is skipped here.
TFileDescriptor::~TFileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileExists(const std::string& fileName) {
  std::error_code ec;
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

bool ReadFileBytes(const std::string& fileName, std::vector<std::uint8_t>& bytes,
                   std::uint64_t maxBytes, std::string* fault) {
  bytes.clear();
  std::string why;
  // An empty why means no fault so far; OpenRegularFile fills it on failure, and the later steps
  // run on that condition.
  const TFileDescriptor fd(OpenRegularFile(fileName, why));
  struct stat st {};
  if (fd.Get() >= 0 && ::fstat(fd.Get(), &st) != 0) why = "cannot read file";
  // Tested before the resize, so an oversized file costs no memory; exactly maxBytes is still
  // accepted.
  if (fd.Get() >= 0 && why.empty() && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    why = "file too large";
  }
  if (why.empty()) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    // A file that shrank since fstat gives a short count and fails; bytes appended since then are
    // not read.
    if (ReadUpTo(fd.Get(), bytes.data(), bytes.size()) != bytes.size()) why = "cannot read file";
  }
  if (why.empty()) return true;
  bytes.clear();
  if (fault != nullptr) *fault = why;
  return false;
}

bool ReadFileHead(const std::string& fileName, std::vector<std::uint8_t>& bytes,
                  std::size_t limit, std::uint64_t* size) {
  bytes.clear();
  std::string why;
  const TFileDescriptor fd(OpenRegularFile(fileName, why));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) return false;
  if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
  // With limit 32, a 10-byte file gives 10 bytes; the second resize drops what could not be read,
  // and the result is still true.
  bytes.resize(std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(st.st_size)));
  bytes.resize(ReadUpTo(fd.Get(), bytes.data(), bytes.size()));
  return true;
}

bool WriteFileBytes(const std::string& fileName, const std::uint8_t* bytes, std::size_t size) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  // Closing flushes the buffered bytes, so a full disk may show up just here; fail() is therefore
  // asked afterwards.
  out.close();
  return !out.fail();
}

std::string LowerExtension(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = fileName.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace sw
