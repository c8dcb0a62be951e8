#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sw {

// Shared pieces of the picture readers: whole-file reading, error texts that name the
// file, and a cursor that refuses to read past the end of its data.

// Throws sw::Error with the text "<file>": <what>.
[[noreturn]] void ThrowFileError(const std::string& fileName, const std::string& what);

// A file's bytes. Unlike a vector it does not clear the memory first: for a picture of
// tens of megabytes that pass is measurable.
class TFileBytes {
 public:
  explicit TFileBytes(std::size_t size)
      : bytes_(new std::uint8_t[size > 0 ? size : 1]), size_(size) {}
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

// The whole file; "cannot open file" / "cannot read file" on failure.
TFileBytes ReadFileBytes(const std::string& fileName);

// Throws PictureSizeProblem naming the file unless PictureSizeAllowed(width, height).
void CheckPictureSize(const std::string& fileName, std::int64_t width, std::int64_t height);

// Refuses a header that claims more decoded bytes than maxRatio times the bytes that are
// left for the compressed data: a hostile file must not make us allocate gigabytes.
void CheckCompressionRatio(const std::string& fileName, std::uint64_t decodedBytes,
                           std::uint64_t availableBytes, std::uint64_t maxRatio);

// Bounds-checked reading of little- and big-endian values; a short read throws
// "file truncated" naming the file.
class TByteReader {
 public:
  TByteReader(const std::uint8_t* data, std::size_t size, const std::string& fileName)
      : data_(data), size_(size), name_(fileName) {}

  const std::uint8_t* Data() const { return data_; }
  std::size_t Position() const { return pos_; }
  std::size_t Size() const { return size_; }
  std::size_t Remaining() const { return size_ - pos_; }
  const std::string& FileName() const { return name_; }

  void Seek(std::uint64_t position);
  void Skip(std::uint64_t count);
  // Pointer to the next count bytes, then moves past them.
  const std::uint8_t* Take(std::uint64_t count);

  std::uint8_t U8() { return *Take(1); }
  std::uint16_t U16LE();
  std::uint32_t U32LE();
  std::int32_t S32LE() { return static_cast<std::int32_t>(U32LE()); }
  std::uint16_t U16BE();
  std::uint32_t U32BE();
  std::int16_t S16BE() { return static_cast<std::int16_t>(U16BE()); }

  [[noreturn]] void Fail(const std::string& what) const { ThrowFileError(name_, what); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  const std::string& name_;
};

}  // namespace sw
