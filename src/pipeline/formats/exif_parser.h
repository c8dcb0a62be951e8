#pragma once

// The TIFF structure inside an EXIF segment or a TIFF file: IFD0, the Exif, GPS and
// Interoperability IFDs and, inside EXIF segments, the thumbnail IFDs chained after IFD0.
// The data is hostile: every offset, count and IFD link is checked against the source size.
// Damage is contained where it lies, as exiftool does: a tag whose value lies outside the
// data is dropped, a sub-IFD or chained IFD that is unreadable, loops back or overflows the
// tables is passed over; only a damaged header or first IFD makes the whole parse fail.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace sw::exif {

// Random access to bytes of known size.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // False when [offset, offset + count) is not inside the source or cannot be read.
  virtual bool Read(std::uint64_t offset, void* target, std::size_t count) const = 0;
};

class TMemorySource : public TByteSource {
 public:
  TMemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, void* target, std::size_t count) const override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

class TFileSource : public TByteSource {
 public:
  explicit TFileSource(const std::string& fileName);
  bool IsOpen() const { return open_; }
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, void* target, std::size_t count) const override;

 private:
  mutable std::ifstream in_;
  std::uint64_t size_ = 0;
  bool open_ = false;
};

enum class TIfdKind { kIfd0, kExif, kGps, kInterop, kThumbnail };

struct TTag {
  std::string name;
  std::uint16_t id = 0;
  int type = 0;
  std::uint32_t count = 0;
  std::vector<std::uint8_t> raw;  // the value bytes, at most kMaxRawBytes of them
  std::uint64_t position = 0;     // of the value, from the start of the source
  TIfdKind ifd = TIfdKind::kIfd0;
};

// A width or height tag of the main picture (IFD0 or Exif IFD), SHORT or LONG.
struct TSizeTag {
  std::uint64_t position = 0;
  int type = 0;
  bool isWidth = false;
};

struct TExifInfo {
  bool bigEndian = false;
  std::vector<TTag> tags;
  std::vector<TSizeTag> sizeTags;
  // The width and height tags parsed last; 0 when absent.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Where the link from IFD0 to the next (thumbnail) IFD stands; 0 when IFD0 has none.
  std::uint64_t ifd0LinkPosition = 0;
};

constexpr int kMaxIfds = 32;
constexpr int kMaxEntriesPerIfd = 1024;
constexpr std::size_t kMaxRawBytes = 64 * 1024;

// Parses the TIFF header at tiffStart of source and the IFDs it leads to. followChain: also
// read the IFDs linked after IFD0. False when the structure is damaged.
bool ParseTiff(const TByteSource& source, std::uint64_t tiffStart, bool followChain,
               TExifInfo& info);

// Bytes per value of a TIFF field type; 0 for unknown types.
int TypeSize(int type);

// The name of a tag in an IFD of the given kind ("Orientation", "ExifImageWidth", ...);
// unknown tags are named "Tag0x" and four hex digits.
std::string TagName(TIfdKind ifd, std::uint16_t id);

}  // namespace sw::exif
