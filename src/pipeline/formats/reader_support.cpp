#include "pipeline/formats/reader_support.h"

#include <cstdio>
#include <memory>

#include "pipeline/bitmap32.h"
#include "pipeline/error.h"

namespace sw {

void ThrowFileError(const std::string& fileName, const std::string& what) {
  throw Error("\"" + fileName + "\": " + what);
}

TFileBytes ReadFileBytes(const std::string& fileName) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(fileName.c_str(), "rb"));
  if (!file) ThrowFileError(fileName, "cannot open file");
  if (std::fseek(file.get(), 0, SEEK_END) != 0) ThrowFileError(fileName, "cannot read file");
  const long length = std::ftell(file.get());
  if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    ThrowFileError(fileName, "cannot read file");
  }
  TFileBytes bytes(static_cast<std::size_t>(length));
  if (bytes.size() > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    ThrowFileError(fileName, "cannot read file");
  }
  return bytes;
}

void CheckPictureSize(const std::string& fileName, std::int64_t width, std::int64_t height) {
  if (!PictureSizeAllowed(width, height)) {
    ThrowFileError(fileName, "picture size " + std::to_string(width) + " x " +
                                 std::to_string(height) + " is not supported");
  }
}

void CheckCompressionRatio(const std::string& fileName, std::uint64_t decodedBytes,
                           std::uint64_t availableBytes, std::uint64_t maxRatio) {
  // The constant slack keeps tiny pictures with very regular content legal.
  if (decodedBytes > availableBytes * maxRatio + 4096) {
    ThrowFileError(fileName, "file truncated (picture data cannot fit the file)");
  }
}

void TByteReader::Seek(std::uint64_t position) {
  if (position > size_) Fail("file truncated");
  pos_ = static_cast<std::size_t>(position);
}

void TByteReader::Skip(std::uint64_t count) {
  if (count > Remaining()) Fail("file truncated");
  pos_ += static_cast<std::size_t>(count);
}

const std::uint8_t* TByteReader::Take(std::uint64_t count) {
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
