#include "pipeline/formats/exif_writer.h"

#include <algorithm>
#include <cstddef>

#include "pipeline/formats/exif_parser.h"

namespace sw::exif {
namespace {

constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kGpsIfdTag = 0x8825;
constexpr std::uint16_t kInteropIfdTag = 0xA005;
constexpr int kLongType = 4;

class TWriter {
 public:
  explicit TWriter(bool bigEndian) : big_(bigEndian) {}

  std::size_t Size() const { return out_.size(); }
  void U16(std::uint16_t v) { Put(v, 2); }
  void U32(std::uint32_t v) { Put(v, 4); }
  void Bytes(const std::vector<std::uint8_t>& raw) {
    out_.insert(out_.end(), raw.begin(), raw.end());
  }
  void Zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }
  void U32At(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      out_[at + i] = static_cast<std::uint8_t>(v >> (8 * (big_ ? 3 - i : i)));
    }
  }
  std::vector<std::uint8_t> Take() { return std::move(out_); }

 private:
  void Put(std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      out_.push_back(static_cast<std::uint8_t>(v >> (8 * (big_ ? bytes - 1 - i : i))));
    }
  }

  bool big_;
  std::vector<std::uint8_t> out_;
};

// Leaves the tags a writer may put into an IFD of its own, in TIFF order.
void Clean(std::vector<TOutTag>& tags) {
  std::erase_if(tags, [](const TOutTag& t) {
    const bool link = t.id == kExifIfdTag || t.id == kGpsIfdTag || t.id == kInteropIfdTag;
    const std::uint64_t bytes = std::uint64_t(TypeSize(t.type)) * t.count;
    return link || TypeSize(t.type) == 0 || t.raw.size() != bytes;
  });
  std::stable_sort(tags.begin(), tags.end(),
                   [](const TOutTag& a, const TOutTag& b) { return a.id < b.id; });
  tags.erase(std::unique(tags.begin(), tags.end(),
                         [](const TOutTag& a, const TOutTag& b) { return a.id == b.id; }),
             tags.end());
}

TOutTag LinkTag(std::uint16_t id) {
  return {id, kLongType, 1, {0, 0, 0, 0}};
}

// Writes one IFD at the end (entries, a zero link to a next IFD, then the values longer than
// four bytes) and returns where the value field of the tag linkId stands, 0 when it has none.
std::size_t WriteIfd(TWriter& w, std::vector<TOutTag> tags, std::uint16_t linkId) {
  std::stable_sort(tags.begin(), tags.end(),
                   [](const TOutTag& a, const TOutTag& b) { return a.id < b.id; });
  const std::size_t start = w.Size();
  std::size_t valueAt = start + 2 + 12 * tags.size() + 4;
  std::size_t linkAt = 0;
  w.U16(static_cast<std::uint16_t>(tags.size()));
  for (const TOutTag& t : tags) {
    w.U16(t.id);
    w.U16(static_cast<std::uint16_t>(t.type));
    w.U32(t.count);
    if (t.id == linkId) linkAt = w.Size();
    if (t.raw.size() <= 4) {
      w.Bytes(t.raw);
      w.Zeros(4 - t.raw.size());
    } else {
      w.U32(static_cast<std::uint32_t>(valueAt));
      valueAt += t.raw.size() + (t.raw.size() & 1);
    }
  }
  w.U32(0);
  for (const TOutTag& t : tags) {
    if (t.raw.size() <= 4) continue;
    w.Bytes(t.raw);
    if (t.raw.size() & 1) w.Zeros(1);  // offsets stay even, as TIFF asks
  }
  return linkAt;
}

}  // namespace

std::vector<std::uint8_t> WriteTiff(bool bigEndian, TOutIfds ifds) {
  Clean(ifds.ifd0);
  Clean(ifds.exif);
  Clean(ifds.interop);
  // The Interoperability IFD hangs from the Exif IFD; without one it has nowhere to go.
  if (!ifds.interop.empty()) ifds.exif.push_back(LinkTag(kInteropIfdTag));
  if (!ifds.exif.empty()) ifds.ifd0.push_back(LinkTag(kExifIfdTag));
  TWriter w(bigEndian);
  if (bigEndian) {
    w.Bytes({'M', 'M', 0, 0x2A});
  } else {
    w.Bytes({'I', 'I', 0x2A, 0});
  }
  w.U32(8);
  const std::size_t exifLink = WriteIfd(w, std::move(ifds.ifd0), kExifIfdTag);
  if (exifLink != 0) {
    w.U32At(exifLink, static_cast<std::uint32_t>(w.Size()));
    const std::size_t interopLink = WriteIfd(w, std::move(ifds.exif), kInteropIfdTag);
    if (interopLink != 0) {
      w.U32At(interopLink, static_cast<std::uint32_t>(w.Size()));
      WriteIfd(w, std::move(ifds.interop), 0);
    }
  }
  return w.Take();
}

}  // namespace sw::exif
