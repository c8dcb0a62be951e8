/*
 * Reads the metadata of a picture file, lets callers patch it in place, and writes JPEG files that
 * carry it. ReadMetadata clears the old state, then either scans JPEG segments into raw byte
 * vectors or parses TIFF tags. An EXIF segment is held twice, as bytes in exif_ and as parsed tags
 * in exif_info_ whose positions index into exif_, so each edit must keep the two in step. Edits
 * have to come before writing, because WriteExifHeader copies the segments out as they stand. The
 * encoder's own leading segments are then cut off with PictureDataStart and the rest follows the
 * kept ones.
 */
#include "pipeline/formats/metadata.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <utility>

#include "base/error.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/format_table.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_image.h"

namespace sw {
namespace {

constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kApp13 = 0xED;
constexpr std::uint8_t kComment = 0xFE;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

// A scan that reaches this limit ends with success and keeps what it has found so far.
constexpr int kMaxSegments = 20;
// Twenty segments of at most 65535 bytes each, their markers and some fill bytes.
constexpr std::uint64_t kScanBytes = 2 * 1024 * 1024;

// "Exif" and two zero bytes open the payload; the TIFF structure follows.
constexpr std::uint8_t kExifId[] = {'E', 'x', 'i', 'f', 0, 0};
// Two length bytes and six id bytes make 8. Tag positions count from the start of the segment, but
// offsets stored inside the TIFF structure count from here, so converting between them adds or
// subtracts this value.
constexpr std::size_t kTiffStart = 2 + sizeof kExifId;

constexpr std::uint8_t kFixedJfif[] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                                       0x01, 0x02, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};

// Reads at most kScanBytes. A shorter file sets the stream's fail bit, which is normal here, so
// the vector is cut to gcount() instead of testing the stream afterwards.
bool ReadPrefix(const std::string& fileName, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  bytes.resize(kScanBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return true;
}

// Markers that stand alone, without length bytes.
bool IsStandalone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// XMP packets travel in an APP1 segment opened by this namespace and a NUL.
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";

// The first two bytes of data are the segment's length, so the id is compared from the third.
// sizeof counts the closing NUL, which has to match too.
bool IsXmpPayload(const std::vector<std::uint8_t>& data) {
  return data.size() >= 2 + sizeof kXmpId &&
         std::equal(kXmpId, kXmpId + sizeof kXmpId, data.begin() + 2);
}

bool IsExifPayload(const std::vector<std::uint8_t>& data) {
  return data.size() >= kTiffStart &&
         std::equal(std::begin(kExifId), std::end(kExifId), data.begin() + 2);
}

// Writes only the marker, because data already begins with its two length bytes, as ScanJpeg and
// KeepExif store it.
void AppendSegment(std::vector<std::uint8_t>& out, std::uint8_t marker,
                   const std::vector<std::uint8_t>& data) {
  out.push_back(0xFF);
  out.push_back(marker);
  out.insert(out.end(), data.begin(), data.end());
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::ofstream CreateOutput(const std::string& fileName) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw Error(fileName + "\rcannot be written");
  return out;
}

// Flushes before testing the stream, so that a failed write of buffered bytes, for example on a
// full disk, is reported here and not lost when the stream closes.
void WriteBytes(std::ofstream& out, const std::uint8_t* bytes, std::size_t size,
                const std::string& fileName) {
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  out.flush();
  if (!out) throw Error(fileName + "\rcannot be written");
}

// The picture reduced by averaging whole boxes of pixels to at most kThumbnailSide on its
// longer side, encoded without a JFIF header (EXIF thumbnails carry none).
std::vector<std::uint8_t> EncodeThumbnail(const TBitmap32& picture) {
  // The picture must not be empty, since the longer side is a divisor; RenewThumbnail checks this
  // first.
  const int w = picture.Width(), h = picture.Height();
  const double scale = std::min(1.0, static_cast<double>(kThumbnailSide) / std::max(w, h));
  const int tw = std::max(1, static_cast<int>(w * scale + 0.5));
  const int th = std::max(1, static_cast<int>(h * scale + 0.5));
  TBitmap32 small(tw, th);
  for (int y = 0; y < th; ++y) {
    // The box ends where the next one begins, so the boxes cover the picture without gaps or
    // overlap: 5 rows reduced to 2 give rows 0-1 and 2-4. The product is taken in 64 bits because
    // y * h could overflow an int.
    const int y0 = static_cast<int>(std::int64_t{y} * h / th);
    const int y1 = std::max(y0 + 1, static_cast<int>(std::int64_t{y + 1} * h / th));
    for (int x = 0; x < tw; ++x) {
      const int x0 = static_cast<int>(std::int64_t{x} * w / tw);
      const int x1 = std::max(x0 + 1, static_cast<int>(std::int64_t{x + 1} * w / tw));
      std::uint64_t r = 0, g = 0, b = 0;
      for (int sy = y0; sy < y1; ++sy) {
        const TColor32* row = picture.ScanLine(sy);
        for (int sx = x0; sx < x1; ++sx) {
          r += RedOf(row[sx]);
          g += GreenOf(row[sx]);
          b += BlueOf(row[sx]);
        }
      }
      const std::uint64_t n = std::uint64_t(y1 - y0) * std::uint64_t(x1 - x0);
      // Adding n / 2 rounds to the nearest value: a sum of 7 over 4 pixels gives (7 + 2) / 4 = 2,
      // where plain division would give 1.
      small.Pixel(x, y) = Color32(static_cast<std::uint8_t>((r + n / 2) / n),
                                  static_cast<std::uint8_t>((g + n / 2) / n),
                                  static_cast<std::uint8_t>((b + n / 2) / n));
    }
  }
  std::vector<std::uint8_t> encoded;
  WriteJpegStream(small, encoded, 75);
  std::vector<std::uint8_t> thumbnail{0xFF, 0xD8};
  thumbnail.insert(thumbnail.end(), encoded.begin() + static_cast<std::ptrdiff_t>(PictureDataStart(encoded)),
                   encoded.end());
  return thumbnail;
}

}  // namespace

// Finds where the encoder's leading APP0, APP1, APP13 and comment segments end, so that kept ones
// can take their place. Each may be absent, but they are matched once each and in this order; the
// first segment that does not fit the order stays in the picture data. With an APP0 of length 16
// right after the start marker, p goes from 2 to 2 + 2 + 16 = 20. The two start-of-image bytes are
// skipped as well, so callers must write their own.
std::size_t PictureDataStart(const std::vector<std::uint8_t>& encoded) {
  std::size_t p = 2;
  for (std::uint8_t marker : {kApp0, kApp1, kApp13, kComment}) {
    if (p + 4 > encoded.size() || encoded[p] != 0xFF || encoded[p + 1] != marker) continue;
    const std::size_t length = std::size_t{encoded[p + 2]} << 8 | encoded[p + 3];
    if (p + 2 + length > encoded.size()) break;
    p += 2 + length;
  }
  return std::min(p, encoded.size());
}

void TimgData::Clear() {
  exif_.clear();
  iptc_.clear();
  comment_.clear();
  header_.clear();
  xmp_.clear();
  exif_info_ = exif::TExifInfo{};
}

// Returns true only when something usable was kept; in every other case the object is left empty.
// A scan that fails half way therefore also discards the segments it had already stored.
bool TimgData::ReadMetadata(const std::string& fileName) {
  Clear();
  try {
    if (!FileExists(fileName)) return false;
    // The format table decides by content, so a JPEG named ".png" keeps its EXIF too.
    const TPictureFormat* format = FormatOfFile(fileName);
    const TMetadataSource source = format != nullptr ? format->metadata : TMetadataSource::kNone;
    bool ok = false;
    if (source == TMetadataSource::kJpegSegments) {
      ok = ScanJpeg(fileName) &&
           (HasExifSegment() || HasIptcSegment() || HasCommentSegment() || HasXmpSegment());
    } else if (source == TMetadataSource::kTiffTags || LowerExtension(fileName) == ".nef") {
      // Only exif_info_ is filled here. exif_ stays empty, so the tags can be read, but
      // WriteNumber rejects their positions and changes nothing.
      ok = ReadTiff(fileName) && !exif_info_.tags.empty();
    }
    if (!ok) Clear();
    return ok;
  } catch (...) {
    // Out of memory or a stream fault: the file simply has no metadata for us.
    Clear();
    return false;
  }
}

// Walks the segments from the start-of-image marker until the scan data, the end of the image or
// the segment limit. Any break in the structure returns false, which makes ReadMetadata drop
// everything.
bool TimgData::ScanJpeg(const std::string& fileName) {
  std::vector<std::uint8_t> b;
  if (!ReadPrefix(fileName, b)) return false;
  const std::size_t size = b.size();
  if (size < 2 || b[0] != 0xFF || b[1] != 0xD8) return false;
  std::size_t p = 2;
  for (int index = 1; index <= kMaxSegments; ++index) {
    if (p >= size || b[p] != 0xFF) return false;
    while (p < size && b[p] == 0xFF) ++p;
    if (p >= size) return false;
    const std::uint8_t marker = b[p++];
    if (marker == kStartOfScan || marker == kEndOfImage) break;
    std::vector<std::uint8_t> data;
    if (!IsStandalone(marker)) {
      if (p + 2 > size) return false;
      const std::size_t length = std::size_t{b[p]} << 8 | b[p + 1];
      // The length counts its own two bytes, so less than 2 is invalid. Comparing with size - p
      // also rejects a segment that runs past the bytes read.
      if (length < 2 || length > size - p) return false;
      data.assign(b.begin() + static_cast<std::ptrdiff_t>(p),
                  b.begin() + static_cast<std::ptrdiff_t>(p + length));
      p += length;
    }
    // Metadata sits at the front of a file: without any by the fifth segment, there is none.
    if (index == 5 && !HasExifSegment() && !HasIptcSegment() && !HasCommentSegment() &&
        !HasXmpSegment()) {
      break;
    }
    if (!KeepSegment(marker, std::move(data), index)) return false;
  }
  return true;
}

// For XMP and APP13 the first segment wins, for APP0 and comments the last. An EXIF segment counts
// only among the first five segments and only while none is held. Markers of other kinds are
// ignored without ending the scan.
bool TimgData::KeepSegment(std::uint8_t marker, std::vector<std::uint8_t> data, int index) {
  if (marker == kApp0) {
    header_ = std::move(data);
  } else if (marker == kApp1) {
    if (IsXmpPayload(data)) {
      if (!HasXmpSegment()) xmp_ = std::move(data);
      return true;
    }
    // Only an "Exif" APP1 counts besides XMP; other APP1 segments are passed over.
    if (index > 5 || HasExifSegment() || !IsExifPayload(data)) return true;
    // The source reads from data's buffer, so parsing has to finish before data is moved into
    // exif_.
    const exif::TMemorySource source(data.data(), data.size());
    // A segment whose header or first IFD is damaged is dropped alone; the rest stays.
    if (!exif::ParseTiff(source, kTiffStart, true, exif_info_)) return true;
    exif_ = std::move(data);
  } else if (marker == kApp13) {
    if (!HasIptcSegment()) iptc_ = std::move(data);
  } else if (marker == kComment) {
    comment_ = std::move(data);
  }
  return true;
}

// Takes a bare TIFF structure, as readers of other formats deliver it, and wraps it like a JPEG
// segment so that the same editing and writing code applies. A segment already held is never
// replaced. The length field has 16 bits, so a structure over 65535 - 8 = 65527 bytes is refused.
// The result tells whether an EXIF segment is held, except that a failed parse gives false.
bool TimgData::KeepExif(const std::vector<std::uint8_t>& tiff) {
  // As a JPEG APP1 segment: two length bytes, "Exif\0\0", the TIFF structure.
  const std::size_t length = 2 + sizeof kExifId + tiff.size();
  if (HasExifSegment() || tiff.empty() || length > 0xFFFF) return HasExifSegment();
  std::vector<std::uint8_t> segment = {static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length & 0xFF)};
  segment.insert(segment.end(), std::begin(kExifId), std::end(kExifId));
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  try {
    // Parsed into a local first, so that a failure leaves the members as they were.
    exif::TExifInfo info;
    const exif::TMemorySource source(segment.data(), segment.size());
    if (!exif::ParseTiff(source, kTiffStart, true, info)) return false;
    exif_info_ = std::move(info);
    exif_ = std::move(segment);
  } catch (...) {
    return false;
  }
  return true;
}

bool TimgData::ReadTiff(const std::string& fileName) {
  const exif::TFileSource source(fileName);
  if (!source.IsOpen()) return false;
  return exif::ParseTiff(source, 0, false, exif_info_);
}

// Compares names without regard to case and returns the first match. The entry is a copy: its raw
// bytes do not follow later writes, so look the tag up again after changing it.
TimgData::TTagEntry TimgData::FindTag(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (const exif::TTag& tag : exif_info_.tags) {
    if (Lower(tag.name) != wanted) continue;
    TTagEntry entry;
    entry.name = tag.name;
    entry.raw = tag.raw;
    entry.position = static_cast<std::size_t>(tag.position);
    entry.found = true;
    entry.type = tag.type;
    entry.id = tag.id;
    entry.count = tag.count;
    return entry;
  }
  return {};
}

// Reads the first value of a BYTE, UNDEFINED, SHORT or LONG tag (types 1, 7, 3, 4) in the byte
// order of the TIFF structure. The bytes 01 2C give 300 in big-endian order, as do 2C 01 in
// little-endian order. For another type or too few bytes it returns false and leaves value
// untouched.
bool TimgData::TagNumber(const TTagEntry& tag, std::uint32_t& value) const {
  const auto& r = tag.raw;
  const bool big = BigEndian();
  if ((tag.type == 1 || tag.type == 7) && !r.empty()) {
    value = r[0];
  } else if (tag.type == 3 && r.size() >= 2) {
    value = big ? (r[0] << 8 | r[1]) : (r[1] << 8 | r[0]);
  } else if (tag.type == 4 && r.size() >= 4) {
    value = big ? (std::uint32_t{r[0]} << 24 | std::uint32_t{r[1]} << 16 | r[2] << 8 | r[3])
                : (std::uint32_t{r[3]} << 24 | std::uint32_t{r[2]} << 16 | r[1] << 8 | r[0]);
  } else {
    return false;
  }
  return true;
}

// All number edits of the EXIF segment go through here. A position before the TIFF structure or a
// value that would pass the end is ignored without a sign to the caller, which protects the length
// and id bytes.
void TimgData::WriteNumber(std::uint32_t value, std::size_t position, int bytes) {
  if (position < kTiffStart || position > exif_.size() ||
      static_cast<std::size_t>(bytes) > exif_.size() - position) {
    return;
  }
  for (int i = 0; i < bytes; ++i) {
    // For 0x0140 in two bytes, big-endian shifts are 8 then 0 and store 01 40; little-endian
    // shifts are 0 then 8 and store 40 01.
    const int shift = 8 * (BigEndian() ? bytes - 1 - i : i);
    exif_[position + i] = static_cast<std::uint8_t>(value >> shift);
  }
  // Keep the parsed copies of the value bytes in step with the segment.
  for (exif::TTag& tag : exif_info_.tags) {
    if (tag.position > position + bytes || tag.position + tag.raw.size() <= position) continue;
    std::copy_n(exif_.begin() + static_cast<std::ptrdiff_t>(tag.position), tag.raw.size(),
                tag.raw.begin());
  }
}

void TimgData::WriteExifWord(std::uint16_t value, std::size_t position) {
  WriteNumber(value, position, 2);
}

// Overwrites the first value in the width the tag already has, since the segment's layout cannot
// grow; higher bits of value that do not fit are cut off. Other types are left alone.
void TimgData::SetTagNumber(const TTagEntry& tag, std::uint32_t value) {
  if (!tag.found) return;
  const int bytes = tag.type == 1 || tag.type == 7 ? 1 : tag.type == 3 ? 2 : tag.type == 4 ? 4 : 0;
  if (bytes == 0 || tag.raw.size() < static_cast<std::size_t>(bytes)) return;
  WriteNumber(value, tag.position, bytes);
}

// The height comes first in the parameter list, before the width.
void TimgData::AdjustExifSize(int newHeight, int newWidth) {
  if (!HasExifSegment() || exif_info_.width == 0 || exif_info_.height == 0) return;
  if (newWidth <= 0 || newHeight <= 0) return;
  const auto w = static_cast<std::uint32_t>(newWidth);
  const auto h = static_cast<std::uint32_t>(newHeight);
  // Every width and height tag of the main picture follows, so that none of them goes stale.
  for (const exif::TSizeTag& tag : exif_info_.sizeTags) {
    const std::uint32_t value = tag.isWidth ? w : h;
    // A SHORT tag cannot hold more than 65535, so it keeps its old value instead of a truncated
    // one.
    if (tag.type == 3 && value > 0xFFFF) continue;
    WriteNumber(value, static_cast<std::size_t>(tag.position), tag.type == 3 ? 2 : 4);
  }
  exif_info_.width = w;
  exif_info_.height = h;
}

// The pointer leads into exif_info_.tags and is valid only until that vector changes.
const exif::TTag* TimgData::ThumbnailTag(std::uint16_t id) const {
  for (const exif::TTag& tag : exif_info_.tags) {
    if (tag.ifd == exif::TIfdKind::kThumbnail && tag.id == id) return &tag;
  }
  return nullptr;
}

bool TimgData::HasThumbnail() const {
  return HasExifSegment() && ThumbnailTag(0x0201) != nullptr && ThumbnailTag(0x0202) != nullptr;
}

// This is the JPEG segment length, big-endian whatever the byte order of the TIFF structure.
// Callers must keep exif_ within 65535 bytes: 950 bytes are stored as 03 B6.
void TimgData::SetExifLength() {
  exif_[0] = static_cast<std::uint8_t>(exif_.size() >> 8);
  exif_[1] = static_cast<std::uint8_t>(exif_.size());
}

// Replaces the EXIF thumbnail with one made from picture. The thumbnail is dropped instead when
// its tags are not both LONG, because four bytes are written into each, or when the new data would
// take the segment past 65535 bytes.
void TimgData::RenewThumbnail(const TBitmap32& picture) {
  if (!HasThumbnail() || picture.Empty()) return;
  // Copied by value, because DropThumbnail erases these tags from the vector.
  const exif::TTag offsetTag = *ThumbnailTag(0x0201);
  const exif::TTag lengthTag = *ThumbnailTag(0x0202);
  std::uint32_t offset = 0, length = 0;
  const auto entry = [](const exif::TTag& t) {
    TTagEntry e;
    e.raw = t.raw;
    e.type = t.type;
    return e;
  };
  if (!TagNumber(entry(offsetTag), offset) || !TagNumber(entry(lengthTag), length) ||
      offsetTag.type != 4 || lengthTag.type != 4) {
    DropThumbnail();
    return;
  }
  const std::vector<std::uint8_t> thumbnail = EncodeThumbnail(picture);
  // The old data is replaced where it ends the segment, otherwise left behind unlinked.
  const std::uint64_t oldStart = std::uint64_t{kTiffStart} + offset;
  const bool atEnd = oldStart + length == exif_.size();
  // With 1000 bytes in exif_, offset 792 and length 200, the old data starts at 800 and ends the
  // segment. A new thumbnail of 150 bytes then goes to 800, the segment shrinks to 950 and the
  // stored offset stays 800 - 8 = 792.
  const std::size_t start = atEnd ? static_cast<std::size_t>(oldStart) : exif_.size();
  if (thumbnail.empty() || start + thumbnail.size() > 0xFFFF) {
    DropThumbnail();
    return;
  }
  exif_.resize(start);
  exif_.insert(exif_.end(), thumbnail.begin(), thumbnail.end());
  SetExifLength();
  WriteNumber(static_cast<std::uint32_t>(start - kTiffStart), offsetTag.position, 4);
  WriteNumber(static_cast<std::uint32_t>(thumbnail.size()), lengthTag.position, 4);
}

// Without a known link position nothing is changed, since the thumbnail directory could not be
// detached.
void TimgData::DropThumbnail() {
  if (!HasExifSegment() || exif_info_.ifd0LinkPosition == 0) return;
  const exif::TTag* offsetTag = ThumbnailTag(0x0201);
  const exif::TTag* lengthTag = ThumbnailTag(0x0202);
  std::uint32_t offset = 0, length = 0;
  if (offsetTag != nullptr && lengthTag != nullptr) {
    TTagEntry o, l;
    o.raw = offsetTag->raw;
    o.type = offsetTag->type;
    l.raw = lengthTag->raw;
    l.type = lengthTag->type;
    if (TagNumber(o, offset) && TagNumber(l, length) &&
        std::uint64_t{kTiffStart} + offset + length == exif_.size() && offset > 0) {
      // The data can be cut off only where it ends the segment; removing it from the middle would
      // shift bytes that other offsets point to.
      exif_.resize(kTiffStart + offset);
      SetExifLength();
    }
  }
  // Zero as the link to the next directory means that none follows, so readers no longer reach the
  // thumbnail directory even though its entries may still be in the segment.
  WriteNumber(0, static_cast<std::size_t>(exif_info_.ifd0LinkPosition), 4);
  auto& tags = exif_info_.tags;
  // Done last, because offsetTag and lengthTag point into this vector.
  tags.erase(std::remove_if(tags.begin(), tags.end(),
                            [](const exif::TTag& t) {
                              return t.ifd == exif::TIfdKind::kThumbnail;
                            }),
             tags.end());
}

// Each segment counts with two marker bytes on top of its stored size. The APP0 header and the
// start-of-image marker are not included.
std::size_t TimgData::KeptBytes() const {
  std::size_t bytes = 0;
  for (const auto* segment : {&exif_, &xmp_, &iptc_, &comment_}) {
    if (!segment->empty()) bytes += 2 + segment->size();
  }
  return bytes;
}

// Returns the TIFF structure without the length and id bytes, the form that KeepExif takes; empty
// when there is no EXIF segment.
std::vector<std::uint8_t> TimgData::ExifBlock() const {
  if (!IsExifPayload(exif_)) return {};
  return {exif_.begin() + kTiffStart, exif_.end()};
}

std::vector<std::uint8_t> TimgData::XmpPacket() const {
  if (!IsXmpPayload(xmp_)) return {};
  return {xmp_.begin() + 2 + sizeof kXmpId, xmp_.end()};
}

// The thumbnail is the only thing given up. The returned size can still exceed maxBytes, so the
// caller has to compare it.
std::size_t TimgData::FitBudget(std::size_t maxBytes) {
  if (KeptBytes() > maxBytes && HasThumbnail()) DropThumbnail();
  return KeptBytes();
}

// Appends the start-of-image marker and the kept segments but no picture data. EXIF takes the
// place of the JFIF header, as it must directly follow the start marker; without EXIF the file's
// own APP0 is used, or else the fixed one, which already contains its marker and length.
void TimgData::WriteExifHeader(std::vector<std::uint8_t>& out) const {
  out.push_back(0xFF);
  out.push_back(0xD8);
  if (HasExifSegment()) {
    AppendSegment(out, kApp1, exif_);
  } else if (HasHeaderSegment()) {
    AppendSegment(out, kApp0, header_);
  } else {
    out.insert(out.end(), std::begin(kFixedJfif), std::end(kFixedJfif));
  }
  if (HasXmpSegment()) AppendSegment(out, kApp1, xmp_);
  if (HasIptcSegment()) AppendSegment(out, kApp13, iptc_);
  if (HasCommentSegment()) AppendSegment(out, kComment, comment_);
}

void TimgData::WriteExifJpeg(const TBitmap32& picture, int quality, bool adjustSize,
                             const std::string& fileName) {
  // Opened first, so that a path that cannot be written throws before the kept EXIF sizes are
  // changed or any encoding is done.
  std::ofstream out = CreateOutput(fileName);
  if (adjustSize && !exif_info_.tags.empty()) {
    AdjustExifSize(picture.Height(), picture.Width());
  }
  std::vector<std::uint8_t> bytes;
  WriteExifHeader(bytes);
  WriteBytes(out, bytes.data(), bytes.size(), fileName);
  WriteJpegStream(picture, bytes, quality);
  const std::size_t start = PictureDataStart(bytes);
  WriteBytes(out, bytes.data() + start, bytes.size() - start, fileName);
}

// Does not touch the EXIF sizes; a caller whose picture size changed has to call AdjustExifSize
// beforehand.
void TimgData::ComposeExifJpeg(const std::vector<std::uint8_t>& jpeg,
                               std::vector<std::uint8_t>& out) const {
  out.clear();
  WriteExifHeader(out);
  const std::size_t start = PictureDataStart(jpeg);
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(start), jpeg.end());
}

void TimgData::WriteExifJpeg(const TJPEGImage& jpeg, const std::string& fileName, bool adjustSize) {
  std::ofstream out = CreateOutput(fileName);
  if (adjustSize && !exif_info_.tags.empty()) AdjustExifSize(jpeg.Height(), jpeg.Width());
  std::vector<std::uint8_t> bytes;
  WriteExifHeader(bytes);
  WriteBytes(out, bytes.data(), bytes.size(), fileName);
  jpeg.SaveToStream(bytes);
  // Skips the stream's own start marker and leading segments, because the header written above
  // already supplied them.
  const std::size_t start = PictureDataStart(bytes);
  WriteBytes(out, bytes.data() + start, bytes.size() - start, fileName);
}

}  // namespace sw
