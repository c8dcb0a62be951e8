#include "pipeline/formats/iptc_edit.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace sw::iptc {
namespace {

constexpr std::string_view kPhotoshopId{"Photoshop 3.0\0", 14};
// Signatures of image resource blocks that readers accept besides "8BIM".
constexpr std::string_view kSignatures[] = {"8BIM", "PHUT", "AgHg", "DCSR", "MeSa"};

using Bytes = std::vector<std::uint8_t>;

std::uint32_t BigEndian(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

void PutBigEndian(Bytes& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool AllZero(const std::uint8_t* begin, const std::uint8_t* end) {
  return std::all_of(begin, end, [](std::uint8_t b) { return b == 0; });
}

struct TIptcResult {
  Bytes data;
  bool changed = false;
  bool saysSomething = false;  // a dataset other than bookkeeping stayed
};

// The IPTC datasets of data that the filter keeps; nothing when data does not walk.
std::optional<TIptcResult> FilterDatasets(const std::uint8_t* data, std::size_t size,
                                          const TIptcFilter& filter) {
  TIptcResult result;
  std::size_t at = 0;
  while (at < size) {
    if (data[at] != 0x1C) {
      // Writers pad the records with zero bytes; anything else is damage.
      if (!AllZero(data + at, data + size)) return std::nullopt;
      result.changed = true;
      break;
    }
    if (size - at < 5) return std::nullopt;
    const TDatasetId id{data[at + 1], data[at + 2]};
    std::size_t header = 5;
    std::uint64_t length = BigEndian(data + at + 3, 2);
    if (length & 0x8000) {
      // An extended dataset: the low bits give how many bytes hold the length.
      const std::size_t lengthBytes = length & 0x7FFF;
      if (lengthBytes == 0 || lengthBytes > 4 || size - at - 5 < lengthBytes) return std::nullopt;
      length = BigEndian(data + at + 5, static_cast<int>(lengthBytes));
      header += lengthBytes;
    }
    if (length > size - at - header) return std::nullopt;
    const std::size_t end = at + header + static_cast<std::size_t>(length);
    if (filter.keepDataset(id)) {
      result.data.insert(result.data.end(), data + at, data + end);
      if (!filter.isBookkeeping(id)) result.saysSomething = true;
    } else {
      result.changed = true;
    }
    at = end;
  }
  return result;
}

struct TResource {
  std::size_t start = 0;  // of the signature
  std::uint16_t id = 0;
  std::size_t dataStart = 0;  // behind the length
  std::size_t dataSize = 0;
};

void AppendResource(Bytes& out, const Bytes& segment, const TResource& r, const std::uint8_t* data,
                    std::size_t size) {
  // Signature, id and name as they stood; the length and data anew.
  out.insert(out.end(), segment.begin() + static_cast<std::ptrdiff_t>(r.start),
             segment.begin() + static_cast<std::ptrdiff_t>(r.dataStart - 4));
  PutBigEndian(out, static_cast<std::uint32_t>(size), 4);
  out.insert(out.end(), data, data + size);
  if (size & 1) out.push_back(0);
}

// The resources of the segment in their order; nothing when it does not walk.
std::optional<std::vector<TResource>> Resources(const Bytes& segment) {
  const std::size_t size = segment.size();
  std::size_t at = 2 + kPhotoshopId.size();
  if (size < at || !std::equal(kPhotoshopId.begin(), kPhotoshopId.end(), segment.begin() + 2)) {
    return std::nullopt;
  }
  std::vector<TResource> resources;
  while (at < size) {
    if (size - at < 4 ||
        std::none_of(std::begin(kSignatures), std::end(kSignatures), [&](std::string_view s) {
          return std::equal(s.begin(), s.end(), &segment[at]);
        })) {
      if (!AllZero(segment.data() + at, segment.data() + size)) return std::nullopt;
      break;
    }
    TResource r;
    r.start = at;
    if (size - at < 7) return std::nullopt;
    r.id = static_cast<std::uint16_t>(BigEndian(&segment[at + 4], 2));
    // A Pascal name, padded so that length byte and name take an even count.
    const std::size_t nameBytes = (std::size_t{segment[at + 6]} + 2) & ~std::size_t{1};
    if (size - at - 6 < nameBytes + 4) return std::nullopt;
    const std::size_t lengthAt = at + 6 + nameBytes;
    r.dataSize = BigEndian(&segment[lengthAt], 4);
    r.dataStart = lengthAt + 4;
    if (r.dataSize > size - r.dataStart) return std::nullopt;
    resources.push_back(r);
    // The pad byte of odd data may be missing at the very end.
    at = std::min(size, r.dataStart + r.dataSize + (r.dataSize & 1));
  }
  return resources;
}

}  // namespace

std::optional<Bytes> FilterSegment(const Bytes& segment, const TIptcFilter& filter) {
  const std::optional<std::vector<TResource>> resources = Resources(segment);
  if (!resources) return std::nullopt;
  Bytes out(segment.begin(),
            segment.begin() + 2 + static_cast<std::ptrdiff_t>(kPhotoshopId.size()));
  const std::size_t empty = out.size();
  bool iptcChanged = false;
  std::vector<const TResource*> kept;
  std::vector<TIptcResult> iptc;
  for (const TResource& r : *resources) {
    if (!filter.keepResource(r.id)) continue;
    if (r.id == kIptcResource) {
      std::optional<TIptcResult> records =
          FilterDatasets(segment.data() + r.dataStart, r.dataSize, filter);
      if (!records) return std::nullopt;
      iptcChanged = iptcChanged || records->changed || !records->saysSomething;
      if (!records->saysSomething) continue;
      iptc.push_back(std::move(*records));
    }
    kept.push_back(&r);
  }
  std::size_t nextIptc = 0;
  for (const TResource* r : kept) {
    if (r->id == kIptcDigest && iptcChanged) continue;
    if (r->id == kIptcResource) {
      const Bytes& data = iptc[nextIptc++].data;
      AppendResource(out, segment, *r, data.data(), data.size());
    } else {
      AppendResource(out, segment, *r, segment.data() + r->dataStart, r->dataSize);
    }
  }
  if (out.size() == empty || out.size() > 0xFFFF) return Bytes{};
  out[0] = static_cast<std::uint8_t>(out.size() >> 8);
  out[1] = static_cast<std::uint8_t>(out.size());
  return out;
}

}  // namespace sw::iptc
