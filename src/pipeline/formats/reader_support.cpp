/*
 * Loads a whole file into memory and walks a cursor over such bytes, turning each failure into an
 * Error that starts with the quoted file name. The cursor's multi-byte reads go through Take,
 * which checks the bounds and advances. The two header checks work on claimed sizes alone, so they
 * can run before pixel memory is allocated.
 */
#include "pipeline/formats/reader_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "pipeline/bitmap32.h"
#include "base/error.h"
#include "pipeline/formats/file_bytes.h"

namespace sw {

void ThrowFileError(const std::string& fileName, const std::string& what) {
  throw Error("\"" + fileName + "\": " + what);
}

TFileBytes ReadFileBytes(const std::string& fileName) {
  std::string fault;
  const int fd = OpenRegularFile(fileName, fault);
  if (fd < 0) ThrowFileError(fileName, fault);
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowFileError(fileName, "cannot read file");
  // Tested before the buffer is allocated; the unsigned cast makes a negative size huge, so it is
  // refused too.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxWholeFileBytes) {
    ThrowFileError(fileName, "file too large");
  }
  TFileBytes bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before the size fstat gave; the rest of the buffer would be
    // uninitialised.
    if (n <= 0) ThrowFileError(fileName, "cannot read file");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

void CheckPictureSize(const std::string& fileName, std::int64_t width, std::int64_t height) {
  if (!PictureSizeAllowed(width, height)) {
    ThrowFileError(fileName, PictureSizeProblem(width, height));
  }
}

// With 100 available bytes and a ratio of 10, up to 5096 decoded bytes pass.
void CheckCompressionRatio(const std::string& fileName, std::uint64_t decodedBytes,
                           std::uint64_t availableBytes, std::uint64_t maxRatio) {
  // The constant slack keeps tiny pictures with very regular content legal.
  if (decodedBytes > availableBytes * maxRatio + 4096) {
    ThrowFileError(fileName, "file truncated (picture data cannot fit the file)");
  }
}

// The end itself is a valid position, with nothing remaining.
void TByteReader::Seek(std::uint64_t position) {
  if (position > size_) Fail("file truncated");
  pos_ = static_cast<std::size_t>(position);
}

void TByteReader::Skip(std::uint64_t count) {
  if (count > Remaining()) Fail("file truncated");
  pos_ += static_cast<std::size_t>(count);
}

const std::uint8_t* TByteReader::Take(std::uint64_t count) {
  // Comparing with what remains avoids a sum that could wrap; on failure the position stays put.
  if (count > Remaining()) Fail("file truncated");
  const std::uint8_t* p = data_ + pos_;
  pos_ += static_cast<std::size_t>(count);
  return p;
}

std::uint16_t TByteReader::U16LE() {
  const std::uint8_t* p = Take(2);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t TByteReader::U32LE() {
  const std::uint8_t* p = Take(4);
  // Widened before shifting: a top byte of 0x80 or more would reach the sign bit of an int.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

std::uint16_t TByteReader::U16BE() {
  const std::uint8_t* p = Take(2);
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t TByteReader::U32BE() {
  const std::uint8_t* p = Take(4);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

}  // namespace sw
