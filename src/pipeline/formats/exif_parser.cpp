/*
 * Walks the IFDs of a TIFF structure breadth first and gathers their tags in a TExifInfo.
 * ParseTiff clears the result and starts a TIfdWalker, whose Run reads the byte order that later
 * number reads depend on and then works through a queue of IFD offsets. ReadIfd passes each entry
 * to ReadEntry, which stores the tag, queues the sub-IFD it may point to and notes picture sizes.
 * Bytes come through a TByteSource, whose Read refuses ranges outside the source, so memory and
 * files are handled alike.
 */
#include "pipeline/formats/exif_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace sw::exif {
namespace {

struct TNamedTag {
  std::uint16_t id;
  const char* name;
};

// Tags of IFD0, the thumbnail IFD and the Exif IFD share one numbering.
constexpr TNamedTag kMainTags[] = {
    {0x0100, "ImageWidth"},
    {0x0101, "ImageLength"},
    {0x0102, "BitsPerSample"},
    {0x0103, "Compression"},
    {0x0106, "PhotometricInterpretation"},
    {0x010E, "ImageDescription"},
    {0x010F, "Make"},
    {0x0110, "Model"},
    {0x0111, "StripOffsets"},
    {0x0112, "Orientation"},
    {0x0115, "SamplesPerPixel"},
    {0x0116, "RowsPerStrip"},
    {0x0117, "StripByteCounts"},
    {0x011A, "XResolution"},
    {0x011B, "YResolution"},
    {0x011C, "PlanarConfiguration"},
    {0x0128, "ResolutionUnit"},
    {0x0131, "Software"},
    {0x0132, "DateTime"},
    {0x013B, "Artist"},
    {0x013E, "WhitePoint"},
    {0x013F, "PrimaryChromaticities"},
    {0x0201, "JPEGInterchangeFormat"},
    {0x0202, "JPEGInterchangeFormatLength"},
    {0x0211, "YCbCrCoefficients"},
    {0x0212, "YCbCrSubSampling"},
    {0x0213, "YCbCrPositioning"},
    {0x0214, "ReferenceBlackWhite"},
    {0x8298, "Copyright"},
    {0x829A, "ExposureTime"},
    {0x829D, "FNumber"},
    {0x8769, "ExifOffset"},
    {0x8822, "ExposureProgram"},
    {0x8825, "GPSInfo"},
    {0x8827, "ISOSpeedRatings"},
    {0x9000, "ExifVersion"},
    {0x9003, "DateTimeOriginal"},
    {0x9004, "DateTimeDigitized"},
    {0x9101, "ComponentsConfiguration"},
    {0x9102, "CompressedBitsPerPixel"},
    {0x9201, "ShutterSpeedValue"},
    {0x9202, "ApertureValue"},
    {0x9203, "BrightnessValue"},
    {0x9204, "ExposureBiasValue"},
    {0x9205, "MaxApertureValue"},
    {0x9206, "SubjectDistance"},
    {0x9207, "MeteringMode"},
    {0x9208, "LightSource"},
    {0x9209, "Flash"},
    {0x920A, "FocalLength"},
    {0x927C, "MakerNote"},
    {0x9286, "UserComment"},
    {0x9290, "SubsecTime"},
    {0x9291, "SubsecTimeOriginal"},
    {0x9292, "SubsecTimeDigitized"},
    {0xA000, "FlashpixVersion"},
    {0xA001, "ColorSpace"},
    {0xA002, "ExifImageWidth"},
    {0xA003, "ExifImageLength"},
    {0xA004, "RelatedSoundFile"},
    {0xA005, "InteroperabilityOffset"},
    {0xA20E, "FocalPlaneXResolution"},
    {0xA20F, "FocalPlaneYResolution"},
    {0xA210, "FocalPlaneResolutionUnit"},
    {0xA217, "SensingMethod"},
    {0xA300, "FileSource"},
    {0xA301, "SceneType"},
    {0xA401, "CustomRendered"},
    {0xA402, "ExposureMode"},
    {0xA403, "WhiteBalance"},
    {0xA404, "DigitalZoomRatio"},
    {0xA405, "FocalLengthIn35mmFilm"},
    {0xA406, "SceneCaptureType"},
    {0xA407, "GainControl"},
    {0xA408, "Contrast"},
    {0xA409, "Saturation"},
    {0xA40A, "Sharpness"},
    {0xA40C, "SubjectDistanceRange"},
    {0xA420, "ImageUniqueID"},
    {0xA430, "CameraOwnerName"},
    {0xA431, "BodySerialNumber"},
    {0xA432, "LensSpecification"},
    {0xA433, "LensMake"},
    {0xA434, "LensModel"},
    {0xA435, "LensSerialNumber"},
};

constexpr TNamedTag kGpsTags[] = {
    {0x0000, "GPSVersionID"},    {0x0001, "GPSLatitudeRef"}, {0x0002, "GPSLatitude"},
    {0x0003, "GPSLongitudeRef"}, {0x0004, "GPSLongitude"},   {0x0005, "GPSAltitudeRef"},
    {0x0006, "GPSAltitude"},     {0x0007, "GPSTimeStamp"},   {0x0012, "GPSMapDatum"},
    {0x001D, "GPSDateStamp"},
};

constexpr TNamedTag kInteropTags[] = {
    {0x0001, "InteroperabilityIndex"},
    {0x0002, "InteroperabilityVersion"},
};

// The values of these three tags are offsets of further IFDs; NoteSubIfd queues them.
constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kGpsIfdTag = 0x8825;
constexpr std::uint16_t kInteropIfdTag = 0xA005;

template <std::size_t N>
const char* Lookup(const TNamedTag (&table)[N], std::uint16_t id) {
  for (const TNamedTag& t : table) {
    if (t.id == id) return t.name;
  }
  return nullptr;
}

// Serves one Run: the queue and the visited offsets are not reset between runs. Source and info
// are held by reference and must outlive the walker.
class TIfdWalker {
 public:
  TIfdWalker(const TByteSource& source, std::uint64_t tiffStart, TExifInfo& info)
      : source_(source), base_(tiffStart), info_(info) {}

  bool Run(bool followChain);

 private:
  struct TPending {
    std::uint32_t offset;
    TIfdKind kind;
  };

  bool ReadU16(std::uint64_t at, std::uint16_t& value) const;
  bool ReadU32(std::uint64_t at, std::uint32_t& value) const;
  // By value: reading an IFD may grow the queue it comes from.
  bool ReadIfd(TPending ifd, bool followChain);
  bool ReadEntry(std::uint64_t at, TIfdKind kind);
  void NoteSubIfd(const TTag& tag, TIfdKind kind, std::uint32_t pointer);
  void NoteSize(const TTag& tag, TIfdKind kind, std::uint32_t first);

  const TByteSource& source_;
  // Offsets stored in the data count from the TIFF header, so this is added to each before
  // reading.
  const std::uint64_t base_;
  TExifInfo& info_;
  std::vector<TPending> queue_;
  // Offsets of the IFDs tried so far, sound or not. It stops loops, and its size is what kMaxIfds
  // limits.
  std::set<std::uint32_t> visited_;
};

// Depends on info_.bigEndian, so Run must have read the header first. The bytes 01 12 give 0x0112
// in big-endian data and 0x1201 in little-endian. On failure value keeps what it held.
bool TIfdWalker::ReadU16(std::uint64_t at, std::uint16_t& value) const {
  std::uint8_t b[2];
  if (!source_.Read(at, b, 2)) return false;
  value = info_.bigEndian ? static_cast<std::uint16_t>(b[0] << 8 | b[1])
                          : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
  return true;
}

bool TIfdWalker::ReadU32(std::uint64_t at, std::uint32_t& value) const {
  std::uint8_t b[4];
  if (!source_.Read(at, b, 4)) return false;
  value = info_.bigEndian ? (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                             std::uint32_t{b[2]} << 8 | b[3])
                          : (std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 |
                             std::uint32_t{b[1]} << 8 | b[0]);
  return true;
}

bool TIfdWalker::Run(bool followChain) {
  std::uint8_t header[4];
  if (!source_.Read(base_, header, 4)) return false;
  if (header[0] == 'I' && header[1] == 'I' && header[2] == 0x2A && header[3] == 0) {
    info_.bigEndian = false;
  } else if (header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 0x2A) {
    info_.bigEndian = true;
  } else {
    return false;
  }
  std::uint32_t first = 0;
  if (!ReadU32(base_ + 4, first)) return false;
  queue_.push_back({first, TIfdKind::kIfd0});
  // The queue grows while it is read: sub-IFDs and chained IFDs join at its end.
  // IFD0 must be sound; any later IFD that is not is passed over with what it holds.
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    // Reaching the limit is no failure: the tags gathered so far stand.
    if (static_cast<int>(visited_.size()) >= kMaxIfds) break;
    if (!visited_.insert(queue_[i].offset).second) continue;  // a loop
    // A damaged IFD may have added tags before its fault showed; these lengths let the loop cut
    // both lists back to where they were.
    const std::size_t tagsBefore = info_.tags.size();
    const std::size_t sizeTagsBefore = info_.sizeTags.size();
    if (!ReadIfd(queue_[i], followChain)) {
      if (i == 0) return false;
      info_.tags.resize(tagsBefore);
      info_.sizeTags.resize(sizeTagsBefore);
    }
  }
  return true;
}

bool TIfdWalker::ReadIfd(TPending ifd, bool followChain) {
  const std::uint64_t start = base_ + ifd.offset;
  std::uint16_t count = 0;
  if (!ReadU16(start, count)) return false;
  if (count > kMaxEntriesPerIfd) return false;
  const std::uint64_t entries = start + 2;
  // The whole table must fit before any entry is read: 3 entries need 36 bytes after the count.
  // The sum is made in 64 bits, so a large count cannot wrap it.
  if (entries + 12ull * count > source_.Size()) return false;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (!ReadEntry(entries + 12ull * i, ifd.kind)) return false;
  }
  // Noted even when the link is zero or followChain is false; what matters is that its four bytes
  // exist.
  if (ifd.kind == TIfdKind::kIfd0 && entries + 12ull * count + 4 <= source_.Size()) {
    info_.ifd0LinkPosition = entries + 12ull * count;
  }
  // Links after the Exif, GPS and Interoperability IFDs are ignored.
  const bool chained = ifd.kind == TIfdKind::kIfd0 || ifd.kind == TIfdKind::kThumbnail;
  std::uint32_t next = 0;
  // A missing link after the last entry ends the chain; writers often leave it out.
  if (followChain && chained && ReadU32(entries + 12ull * count, next) && next != 0) {
    queue_.push_back({next, TIfdKind::kThumbnail});
  }
  return true;
}

// An entry is 12 bytes: id at 0, type at 2, count at 4, and at 8 the value or its offset.
// Returning false gives up the whole IFD, while returning true without storing anything drops just
// this tag.
bool TIfdWalker::ReadEntry(std::uint64_t at, TIfdKind kind) {
  TTag tag;
  std::uint16_t type = 0;
  if (!ReadU16(at, tag.id) || !ReadU16(at + 2, type) || !ReadU32(at + 4, tag.count)) return false;
  tag.type = type;
  const int unit = TypeSize(type);
  if (unit == 0) return true;  // unknown field types are skipped, as TIFF readers must
  // A 32-bit count times a unit of up to 8 bytes needs 64 bits.
  const std::uint64_t bytes = static_cast<std::uint64_t>(unit) * tag.count;
  std::uint32_t pointer = 0;
  if (!ReadU32(at + 8, pointer)) return false;
  // Values of up to four bytes stand in the entry itself. Two SHORTs (4 bytes) are read at at + 8,
  // but one RATIONAL (8 bytes) lies where pointer leads.
  tag.position = bytes <= 4 ? at + 8 : base_ + pointer;
  if (tag.position + bytes > source_.Size()) return true;  // only this tag is lost
  // Long values are cut to kMaxRawBytes while tag.count keeps the full count, so raw can be
  // shorter than the count suggests. A count of 0 leaves raw empty and skips the read.
  tag.raw.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kMaxRawBytes)));
  if (!tag.raw.empty() && !source_.Read(tag.position, tag.raw.data(), tag.raw.size())) {
    return false;
  }
  tag.name = TagName(kind, tag.id);
  tag.ifd = kind;
  NoteSubIfd(tag, kind, pointer);
  std::uint32_t first = 0;
  // A SHORT is read afresh from its position because it fills the first two bytes of the field. In
  // big-endian data 00 64 00 00 is 100 as a SHORT, but pointer would hold 0x00640000.
  if (tag.type == 3 && tag.count >= 1) {
    std::uint16_t v = 0;
    if (ReadU16(tag.position, v)) first = v;
  } else if (tag.type == 4 && tag.count >= 1) {
    ReadU32(tag.position, first);
  }
  NoteSize(tag, kind, first);
  // The move comes last, since both Note calls still read the tag.
  info_.tags.push_back(std::move(tag));
  return true;
}

// With a count of 1, types 4 (LONG) and 13 (IFD) fill four bytes, so pointer is the value itself.
// Each link counts in its proper parent alone: Exif and GPS from IFD0, Interoperability from Exif.
// A zero pointer means no sub-IFD, as the header stands there.
void TIfdWalker::NoteSubIfd(const TTag& tag, TIfdKind kind, std::uint32_t pointer) {
  const bool pointerType = (tag.type == 4 || tag.type == 13) && tag.count == 1;
  if (!pointerType || pointer == 0) return;
  if (kind == TIfdKind::kIfd0 && tag.id == kExifIfdTag)
    queue_.push_back({pointer, TIfdKind::kExif});
  if (kind == TIfdKind::kIfd0 && tag.id == kGpsIfdTag) queue_.push_back({pointer, TIfdKind::kGps});
  if (kind == TIfdKind::kExif && tag.id == kInteropIfdTag) {
    queue_.push_back({pointer, TIfdKind::kInterop});
  }
}

// Thumbnail sizes are left out so that they cannot replace those of the main picture. The Exif IFD
// is read after IFD0, so its size wins: with 160 in IFD0 and 4000 in Exif, width ends as 4000,
// while sizeTags keeps both places.
void TIfdWalker::NoteSize(const TTag& tag, TIfdKind kind, std::uint32_t first) {
  if (kind != TIfdKind::kIfd0 && kind != TIfdKind::kExif) return;
  if ((tag.type != 3 && tag.type != 4) || tag.count < 1) return;
  const bool isWidth = tag.id == 0x0100 || tag.id == 0xA002;
  const bool isHeight = tag.id == 0x0101 || tag.id == 0xA003;
  if (!isWidth && !isHeight) return;
  info_.sizeTags.push_back({tag.position, tag.type, isWidth});
  (isWidth ? info_.width : info_.height) = first;
}

}  // namespace

bool TMemorySource::Read(std::uint64_t offset, void* target, std::size_t count) const {
  // Subtracting avoids the overflow that offset + count could meet. With size 100 and offset 96, a
  // count of 8 exceeds the 4 bytes left and is refused.
  if (offset > size_ || count > size_ - offset) return false;
  std::memcpy(target, data_ + offset, count);
  return true;
}

// When opening or measuring fails, open_ stays false and size_ 0, and Read then refuses every
// request.
TFileSource::TFileSource(const std::string& fileName) : in_(fileName, std::ios::binary) {
  if (!in_) return;
  in_.seekg(0, std::ios::end);
  const std::streamoff size = in_.tellg();
  if (size < 0) return;
  size_ = static_cast<std::uint64_t>(size);
  open_ = true;
}

bool TFileSource::Read(std::uint64_t offset, void* target, std::size_t count) const {
  if (!open_ || offset > size_ || count > size_ - offset) return false;
  // A read that hit the end leaves error flags on the stream, and without clearing them the
  // following reads would fail too. Reading moves the shared stream position although the method
  // is const, so one source must not be read by several threads at once.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(static_cast<char*>(target), static_cast<std::streamsize>(count));
  return static_cast<std::size_t>(in_.gcount()) == count;
}

bool ParseTiff(const TByteSource& source, std::uint64_t tiffStart, bool followChain,
               TExifInfo& info) {
  info = TExifInfo{};
  TIfdWalker walker(source, tiffStart, info);
  if (walker.Run(followChain)) return true;
  // Tags gathered before the failure are discarded, so callers get a complete result or an empty
  // one.
  info = TExifInfo{};
  return false;
}

int TypeSize(int type) {
  // BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT, SLONG, SRATIONAL, FLOAT,
  // DOUBLE, IFD.
  static constexpr int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  // The type number is the index; slot 0 is a filler, as TIFF types start at 1.
  return type >= 0 && type < static_cast<int>(std::size(kSizes)) ? kSizes[type] : 0;
}

std::string TagName(TIfdKind ifd, std::uint16_t id) {
  const char* name = nullptr;
  // Ids repeat between these tables: 0x0001 is GPSLatitudeRef in the GPS IFD but
  // InteroperabilityIndex in the Interoperability IFD, so the kind must pick the table.
  if (ifd == TIfdKind::kGps) {
    name = Lookup(kGpsTags, id);
  } else if (ifd == TIfdKind::kInterop) {
    name = Lookup(kInteropTags, id);
  } else {
    name = Lookup(kMainTags, id);
  }
  if (name != nullptr) return name;
  // "Tag0x", four digits and the closing null take 10 bytes; id 0xC4A5 becomes "Tag0xC4A5".
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "Tag0x%04X", static_cast<unsigned>(id));
  return buffer;
}

}  // namespace sw::exif
