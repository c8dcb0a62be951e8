#include "pipeline/formats/heif_parts.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/error.h"
#include "pipeline/formats/reader_support.h"

namespace sw {
namespace {

// The boxes of a file (ISO base media format) from one level, as (type, body) pairs.
struct TBox {
  std::uint32_t type;
  std::size_t body;  // offset of the body in the file
  std::size_t size;  // bytes of the body
};

constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

std::uint64_t UnsignedBE(TByteReader& in, unsigned bytes) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) value = value << 8 | in.U8();
  return value;
}

std::vector<TBox> BoxesIn(TByteReader& in, std::size_t begin, std::size_t end) {
  std::vector<TBox> boxes;
  in.Seek(begin);
  while (in.Position() + 8 <= end) {
    const std::size_t start = in.Position();
    std::uint64_t size = in.U32BE();
    const std::uint32_t type = in.U32BE();
    if (size == 1) {
      if (end - in.Position() < 8) break;
      size = UnsignedBE(in, 8);
    }
    if (size == 0) size = end - start;
    const std::size_t header = in.Position() - start;
    // A box that does not fit ends the level, as for libheif: what came before still counts.
    if (size < header || size > end - start) break;
    boxes.push_back({type, in.Position(), static_cast<std::size_t>(size - header)});
    in.Seek(start + size);
  }
  return boxes;
}

const TBox* Find(const std::vector<TBox>& boxes, std::uint32_t type) {
  for (const TBox& box : boxes) {
    if (box.type == type) return &box;
  }
  return nullptr;
}

// What libheif reads of a file's first "meta" box to decode the primary picture: the items,
// where their bytes lie, their properties and the references between them. Where libheif
// could read a box one way or another (an item with two "infe" or "iloc" entries, the index
// field of a version 1 "iloc" box), every reading is kept, so that nothing libheif decodes
// is missed below.
struct TItem {
  std::vector<std::uint32_t> types;
  // The type libheif goes by: that of the item's first "infe" entry (0 when that entry is of
  // version 0 or 1, which name none); nothing without an entry.
  std::optional<std::uint32_t> firstType;
  // Each way to read the item's bytes: (offset in the file, length) pieces, one after the
  // other. A length of 0 reaches to the end of the file or the "idat" box.
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> locations;
  std::vector<unsigned> properties;  // positions in the "ipco" box, from 1
};

struct TReference {
  std::uint32_t type;
  std::uint32_t from;
  std::vector<std::uint32_t> to;
};

struct TMeta {
  std::uint32_t primary = 0;
  std::map<std::uint32_t, TItem> items;
  std::vector<TBox> properties;
  std::vector<TReference> references;
};

// libheif reads a field of the "iloc" box only when it is 4 or 8 bytes wide.
std::uint64_t IlocField(TByteReader& in, unsigned bytes) {
  return bytes == 4 || bytes == 8 ? UnsignedBE(in, bytes) : 0;
}

void ReadIloc(TByteReader& in, const TBox& iloc, const TBox* idat, bool indexInVersion1,
              TMeta& meta) {
  in.Seek(iloc.body);
  const unsigned version = in.U8();
  in.Skip(3);
  const unsigned sizes = in.U8(), moreSizes = in.U8();
  const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = moreSizes >> 4;
  const bool indexed = version == 2 || (version == 1 && indexInVersion1);
  const unsigned indexSize = indexed ? moreSizes & 15 : 0;
  const std::uint32_t count = version < 2 ? in.U16BE() : in.U32BE();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = version < 2 ? in.U16BE() : in.U32BE();
    const unsigned method = version >= 1 ? in.U16BE() & 15 : 0;
    in.Skip(2);  // data reference
    const std::uint64_t base = IlocField(in, baseSize);
    const unsigned extents = in.U16BE();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    for (unsigned e = 0; e < extents; ++e) {
      IlocField(in, indexSize);
      const std::uint64_t offset = base + IlocField(in, offsetSize);
      const std::uint64_t length = IlocField(in, lengthSize);
      if (method == 0) {
        pieces.emplace_back(offset, length);
      } else if (method == 1 && idat != nullptr && offset <= idat->size) {
        pieces.emplace_back(idat->body + offset, length != 0 ? length : idat->size - offset);
      }
    }
    if (method <= 1) meta.items[id].locations.push_back(std::move(pieces));
  }
}

bool operator==(const TReference& a, const TReference& b) {
  return a.type == b.type && a.from == b.from && a.to == b.to;
}

// The references of an "iref" box. libheif 1.15 reads them one after the other and goes by
// none of their sizes (a reference whose size is wrong still counts, and so does what
// follows it as the next one); read by their sizes as boxes, they can differ: every
// reference of either reading is kept.
void ReadIref(TByteReader& in, const TBox& iref, TMeta& meta) {
  const std::size_t end = iref.body + iref.size;
  in.Seek(iref.body);
  const bool wide = in.U8() != 0;
  const unsigned idBytes = wide ? 4 : 2;
  const auto left = [&] { return end - std::min(end, in.Position()); };
  const auto readId = [&] { return static_cast<std::uint32_t>(UnsignedBE(in, idBytes)); };
  in.Seek(iref.body + 4);
  while (left() >= 8) {
    const std::uint64_t size = in.U32BE();
    const std::uint32_t type = in.U32BE();
    if (size == 1) {
      if (left() < 8) break;
      in.Skip(8);
    }
    if (type == FourCC("uuid")) {
      if (left() < 16) break;
      in.Skip(16);
    }
    if (left() < idBytes + 2u) break;
    TReference reference{type, readId(), {}};
    const unsigned count = in.U16BE();
    for (unsigned k = 0; k < count && left() >= idBytes; ++k) reference.to.push_back(readId());
    meta.references.push_back(std::move(reference));
  }
  const std::size_t streamed = meta.references.size();
  for (const TBox& box : BoxesIn(in, iref.body + 4, end)) {
    in.Seek(box.body);
    TReference reference{box.type, readId(), {}};
    const unsigned count = in.U16BE();
    for (unsigned k = 0; k < count; ++k) reference.to.push_back(readId());
    const auto first = meta.references.begin();
    if (std::find(first, first + static_cast<std::ptrdiff_t>(streamed), reference) ==
        first + static_cast<std::ptrdiff_t>(streamed)) {
      meta.references.push_back(std::move(reference));
    }
  }
}

std::optional<TMeta> ReadMeta(const std::uint8_t* data, std::size_t size) {
  static const std::string kName;
  TByteReader in(data, size, kName);
  TMeta meta;
  try {
    const std::vector<TBox> top = BoxesIn(in, 0, size);
    const TBox* metaBox = Find(top, FourCC("meta"));
    if (metaBox == nullptr || metaBox->size < 4) return std::nullopt;
    const std::vector<TBox> boxes = BoxesIn(in, metaBox->body + 4, metaBox->body + metaBox->size);
    const TBox* pitm = Find(boxes, FourCC("pitm"));
    const TBox* iinf = Find(boxes, FourCC("iinf"));
    const TBox* iloc = Find(boxes, FourCC("iloc"));
    if (pitm == nullptr || iinf == nullptr || iloc == nullptr) return std::nullopt;

    in.Seek(pitm->body);
    meta.primary = in.U8() == 0 ? (in.Skip(3), in.U16BE()) : (in.Skip(3), in.U32BE());

    // Item types, from the "infe" entries (those of version 0 and 1 name none).
    in.Seek(iinf->body);
    const unsigned iinfVersion = in.U8();
    in.Skip(3 + (iinfVersion == 0 ? 2 : 4));
    for (const TBox& infe : BoxesIn(in, in.Position(), iinf->body + iinf->size)) {
      if (infe.type != FourCC("infe")) continue;
      in.Seek(infe.body);
      const unsigned version = in.U8();
      in.Skip(3);
      const std::uint32_t id = version <= 2 ? in.U16BE() : in.U32BE();
      in.Skip(2);
      const std::uint32_t type = version >= 2 ? in.U32BE() : 0;
      TItem& item = meta.items[id];
      if (!item.firstType) item.firstType = type;
      if (version >= 2) item.types.push_back(type);
    }

    // Files differ on whether a version 1 "iloc" box has the index field (and libheif
    // versions too): with an index size given, both readings are kept.
    const TBox* idat = Find(boxes, FourCC("idat"));
    in.Seek(iloc->body);
    const unsigned ilocVersion = in.U8();
    in.Skip(4);
    const bool indexSizeGiven = (in.U8() & 15) != 0;
    // A reading that runs past the file ends only itself: libheif may go by the other one
    // (a version 1 box whose index fields would make 429 extents run past the end kept the
    // boxes after it, and so an identity picture's reference, from being read here).
    for (const bool withIndex : {true, false}) {
      if (!withIndex && !(ilocVersion == 1 && indexSizeGiven)) continue;
      try {
        ReadIloc(in, *iloc, idat, withIndex, meta);
      } catch (const Error&) {
      }
    }

    if (const TBox* iprp = Find(boxes, FourCC("iprp"))) {
      const std::vector<TBox> parts = BoxesIn(in, iprp->body, iprp->body + iprp->size);
      if (const TBox* ipco = Find(parts, FourCC("ipco"))) {
        meta.properties = BoxesIn(in, ipco->body, ipco->body + ipco->size);
      }
      if (const TBox* ipma = Find(parts, FourCC("ipma"))) {
        in.Seek(ipma->body);
        const unsigned version = in.U8();
        in.Skip(2);
        const bool wide = (in.U8() & 1) != 0;
        const std::uint32_t entries = in.U32BE();
        for (std::uint32_t i = 0; i < entries && in.Position() < ipma->body + ipma->size; ++i) {
          const std::uint32_t id = version < 1 ? in.U16BE() : in.U32BE();
          const unsigned count = in.U8();
          for (unsigned k = 0; k < count; ++k) {
            const unsigned index = wide ? in.U16BE() & 0x7FFF : in.U8() & 0x7F;
            meta.items[id].properties.push_back(index);
          }
        }
      }
    }

    if (const TBox* iref = Find(boxes, FourCC("iref")); iref != nullptr && iref->size >= 4) {
      ReadIref(in, *iref, meta);
    }
  } catch (const Error&) {
    // What was read before the fault still counts: libheif stops at the same place or
    // refuses the file.
  }
  return meta;
}

// An item's bytes as libheif hands them on (its pieces one after the other), in place when
// there is one piece; nothing when a piece lies outside the file, as libheif then refuses the
// item.
struct TItemBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::vector<std::uint8_t> joined;
};

std::optional<TItemBytes> ItemBytes(
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pieces, const std::uint8_t* data,
    std::size_t size) {
  TItemBytes bytes;
  for (const auto& [offset, length] : pieces) {
    if (offset > size) return std::nullopt;
    const std::uint64_t end = length == 0 ? size : offset + length;
    if (end > size || end < offset) return std::nullopt;
    if (pieces.size() == 1) {
      bytes.data = data + offset;
      bytes.size = static_cast<std::size_t>(end - offset);
      return bytes;
    }
    bytes.joined.insert(bytes.joined.end(), data + offset, data + end);
  }
  bytes.data = bytes.joined.data();
  bytes.size = bytes.joined.size();
  return bytes;
}

// A most-significant-bit-first reader over a header of a coded picture; reading past its end
// throws.
class TBitReader {
 public:
  TBitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Bits(unsigned count) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (position_ >= size_ * 8) throw Error("header truncated");
      value = value << 1 | ((data_[position_ / 8] >> (7 - position_ % 8)) & 1);
      ++position_;
    }
    return value;
  }
  // Exp-Golomb code (HEVC's ue(v)).
  std::uint64_t ExpGolomb() {
    unsigned zeros = 0;
    while (Bits(1) == 0) {
      if (++zeros > 32) throw Error("bad Exp-Golomb code");
    }
    return (std::uint64_t{1} << zeros) - 1 + Bits(zeros);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

using TSize = THeifSize;

TSize Larger(TSize a, TSize b) {
  return {std::max(a.first, b.first), std::max(a.second, b.second)};
}

// The coded size of an HEVC sequence parameter set (a NAL unit with its two header bytes),
// or nothing for another NAL unit or one this cannot read.
std::optional<TSize> HevcSpsSize(const std::uint8_t* nal, std::size_t size) {
  if (size < 2 || ((nal[0] >> 1) & 63) != 33) return std::nullopt;
  // Emulation prevention bytes out (00 00 03 stands for 00 00); the size fields lie within
  // the first few dozen bytes.
  std::vector<std::uint8_t> rbsp;
  unsigned zeros = 0;
  for (std::size_t i = 2; i < size && rbsp.size() < 256; ++i) {
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = nal[i] == 0 ? zeros + 1 : 0;
    rbsp.push_back(nal[i]);
  }
  TBitReader bits(rbsp.data(), rbsp.size());
  try {
    bits.Bits(4);  // video parameter set
    const unsigned subLayers = static_cast<unsigned>(bits.Bits(3));
    bits.Bits(1);
    // profile_tier_level: the general profile (88 bits) and level (8), then what each
    // sub-layer carries.
    bits.Bits(96);
    std::vector<std::pair<bool, bool>> present;
    for (unsigned i = 0; i < subLayers; ++i) {
      const bool profile = bits.Bits(1) != 0;
      present.emplace_back(profile, bits.Bits(1) != 0);
    }
    if (subLayers > 0) bits.Bits(2 * (8 - subLayers));
    for (const auto& [profile, level] : present) bits.Bits((profile ? 88 : 0) + (level ? 8 : 0));
    bits.ExpGolomb();                         // sequence parameter set id
    if (bits.ExpGolomb() == 3) bits.Bits(1);  // 4:4:4 chroma, then separate colour planes
    const std::uint64_t width = bits.ExpGolomb();
    const std::uint64_t height = bits.ExpGolomb();
    return TSize{width, height};
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The largest picture the NAL units of an HEVC item ask for: those of each "hvcC" property
// and those of its bytes (each after a 4-byte length, as libheif passes them to libde265).
TSize HevcCodedSize(const std::vector<const TBox*>& configs,
                    const std::vector<TItemBytes>& locations, const std::uint8_t* data) {
  TSize largest{0, 0};
  for (const TBox* hvcC : configs) {
    const std::uint8_t* p = data + hvcC->body;
    const std::uint8_t* const end = p + hvcC->size;
    if (hvcC->size < 23) continue;
    unsigned arrays = p[22];
    p += 23;
    for (; arrays > 0 && end - p >= 3; --arrays) {
      unsigned units = p[1] << 8 | p[2];
      p += 3;
      for (; units > 0 && end - p >= 2; --units) {
        const std::size_t length = std::size_t{p[0]} << 8 | p[1];
        p += 2;
        if (length > static_cast<std::size_t>(end - p)) break;
        if (const auto size = HevcSpsSize(p, length)) largest = Larger(largest, *size);
        p += length;
      }
    }
  }
  for (const TItemBytes& bytes : locations) {
    const std::uint8_t* const d = bytes.data;
    std::size_t at = 0;
    while (bytes.size - at >= 4) {
      const std::size_t length = std::size_t{d[at]} << 24 | std::size_t{d[at + 1]} << 16 |
                                 std::size_t{d[at + 2]} << 8 | d[at + 3];
      at += 4;
      if (length > bytes.size - at) break;
      if (const auto size = HevcSpsSize(d + at, length)) largest = Larger(largest, *size);
      at += length;
    }
  }
  return largest;
}

// What an AV1 sequence header says about the frames that follow it.
struct TAv1Sequence {
  bool reduced = false;  // reduced still picture header: one key frame at the largest size
  TSize largest{0, 0};   // max_frame_width and max_frame_height
  TSize anySize{0, 0};   // the most a frame header may ask for instead (2^bits)
  bool decoderModel = false, equalInterval = false, frameIds = false;
  unsigned presentationTimeBits = 0, frameIdBits = 0;
  unsigned screenContentTools = 0, integerMv = 0;  // 2: chosen per frame
};

std::optional<TAv1Sequence> Av1Sequence(const std::uint8_t* obu, std::size_t size) {
  TBitReader bits(obu, size);
  TAv1Sequence s;
  try {
    bits.Bits(3);  // profile
    bits.Bits(1);  // still picture
    s.reduced = bits.Bits(1) != 0;
    if (s.reduced) {
      bits.Bits(5);  // level
    } else {
      unsigned bufferDelayBits = 0;
      if (bits.Bits(1) != 0) {  // timing info
        bits.Bits(64);
        s.equalInterval = bits.Bits(1) != 0;
        if (s.equalInterval) {
          unsigned zeros = 0;  // uvlc, as dav1d reads it
          while (bits.Bits(1) == 0) {
            if (++zeros == 32) break;
          }
          if (zeros < 32) bits.Bits(zeros);
        }
        s.decoderModel = bits.Bits(1) != 0;
        if (s.decoderModel) {
          bufferDelayBits = static_cast<unsigned>(bits.Bits(5)) + 1;
          bits.Bits(32 + 5);
          s.presentationTimeBits = static_cast<unsigned>(bits.Bits(5)) + 1;
        }
      }
      const bool initialDelay = bits.Bits(1) != 0;
      const unsigned points = static_cast<unsigned>(bits.Bits(5)) + 1;
      for (unsigned i = 0; i < points; ++i) {
        bits.Bits(12);
        if (bits.Bits(5) > 7) bits.Bits(1);
        if (s.decoderModel && bits.Bits(1) != 0) bits.Bits(2 * bufferDelayBits + 1);
        if (initialDelay && bits.Bits(1) != 0) bits.Bits(4);
      }
    }
    const unsigned widthBits = static_cast<unsigned>(bits.Bits(4)) + 1;
    const unsigned heightBits = static_cast<unsigned>(bits.Bits(4)) + 1;
    s.largest = {bits.Bits(widthBits) + 1, bits.Bits(heightBits) + 1};
    s.anySize = {std::uint64_t{1} << widthBits, std::uint64_t{1} << heightBits};
    if (!s.reduced) {
      s.frameIds = bits.Bits(1) != 0;
      if (s.frameIds) {
        const unsigned delta = static_cast<unsigned>(bits.Bits(4)) + 2;
        s.frameIdBits = delta + static_cast<unsigned>(bits.Bits(3)) + 1;
      }
    }
    bits.Bits(3);  // 128 x 128 superblocks, filter intra, intra edge filter
    s.screenContentTools = s.integerMv = 2;
    if (!s.reduced) {
      bits.Bits(4);  // inter-intra, masked compound, warped motion, dual filter
      if (bits.Bits(1) != 0) bits.Bits(2);  // order hints, then two tools that use them
      if (bits.Bits(1) == 0) s.screenContentTools = static_cast<unsigned>(bits.Bits(1));
      if (s.screenContentTools > 0) {
        if (bits.Bits(1) == 0) s.integerMv = static_cast<unsigned>(bits.Bits(1));
      }
    }
    return s;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The size a frame header (its first bits) makes dav1d decode: the sequence's largest size,
// unless the header may give its own (2^bits then bounds it); nothing for a frame that shows
// an earlier one.
std::optional<TSize> Av1FrameSize(const TAv1Sequence& s, const std::uint8_t* obu,
                                  std::size_t size) {
  if (s.reduced) return s.largest;
  TBitReader bits(obu, size);
  try {
    if (bits.Bits(1) != 0) return std::nullopt;  // show an existing frame
    const unsigned type = static_cast<unsigned>(bits.Bits(2));
    const bool show = bits.Bits(1) != 0;
    if (show && s.decoderModel && !s.equalInterval) bits.Bits(s.presentationTimeBits);
    if (!show) bits.Bits(1);
    if (!(type == 3 || (type == 0 && show))) bits.Bits(1);  // error resilient mode
    bits.Bits(1);                                           // no CDF update
    unsigned screenContent = s.screenContentTools;
    if (screenContent == 2) screenContent = static_cast<unsigned>(bits.Bits(1));
    if (screenContent != 0 && s.integerMv == 2) bits.Bits(1);
    if (s.frameIds) bits.Bits(s.frameIdBits);
    const bool ownSize = type == 3 || bits.Bits(1) != 0;
    return ownSize ? s.anySize : s.largest;
  } catch (const Error&) {
    return s.anySize;
  }
}

// Goes through a run of AV1 OBUs: each sequence header, and the frame size each frame
// header asks for under the sequence header before it.
void ScanAv1(const std::uint8_t* d, std::size_t size, std::optional<TAv1Sequence>& sequence,
             TSize& largest) {
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t header = d[at++];
    const unsigned type = (header >> 3) & 15;
    if ((header & 4) != 0) ++at;  // extension byte
    if (at > size) break;
    std::uint64_t length = size - at;
    if ((header & 2) != 0) {  // a size field (LEB128)
      length = 0;
      for (unsigned i = 0; i < 8 && at < size; ++i) {
        const std::uint8_t byte = d[at++];
        length |= std::uint64_t{byte & 127u} << (7 * i);
        if ((byte & 128) == 0) break;
      }
    }
    if (length > size - at) break;
    if (type == 1) {
      sequence = Av1Sequence(d + at, length);
      if (sequence) largest = Larger(largest, sequence->largest);
    } else if ((type == 3 || type == 6 || type == 7) && sequence) {
      if (const auto frame = Av1FrameSize(*sequence, d + at, length)) {
        largest = Larger(largest, *frame);
      }
    }
    at += length;
  }
}

// The largest frame the OBUs of an AV1 item make dav1d decode: the configuration OBUs of its
// "av1C" property followed by its bytes, as libheif passes them on.
TSize Av1CodedSize(const std::vector<const TBox*>& configs,
                   const std::vector<TItemBytes>& locations, const std::uint8_t* data) {
  TSize largest{0, 0};
  std::vector<const TBox*> configOrNone = configs;
  if (configOrNone.empty()) configOrNone.push_back(nullptr);
  for (const TBox* av1C : configOrNone) {
    for (const TItemBytes& bytes : locations) {
      std::optional<TAv1Sequence> sequence;
      if (av1C != nullptr && av1C->size > 4) {
        ScanAv1(data + av1C->body + 4, av1C->size - 4, sequence, largest);
      }
      ScanAv1(bytes.data, bytes.size, sequence, largest);
    }
  }
  return largest;
}

// The size a grid ("grid") or overlay ("iovl") picture is assembled at, read from its
// description; nothing for a description libheif would refuse.
std::optional<TSize> DescribedSize(std::uint32_t type, const TItemBytes& bytes) {
  const std::uint8_t* const d = bytes.data;
  if (bytes.size < 2) return std::nullopt;
  const bool wide = (d[1] & 1) != 0;
  const std::size_t at = type == FourCC("grid") ? 4 : 10;  // rows and columns, or the fill
  if (type == FourCC("iovl") && d[0] != 0) return std::nullopt;
  if (bytes.size < at + (wide ? 8 : 4)) return std::nullopt;
  const auto field = [&](std::size_t i) {
    std::uint64_t value = 0;
    for (unsigned k = 0; k < (wide ? 4u : 2u); ++k) value = value << 8 | d[i + k];
    return value;
  };
  return TSize{field(at), field(at + (wide ? 4 : 2))};
}

// The size a grid or overlay primary picture is assembled at, which libheif allocates
// whatever the picture's "ispe" box says (the largest, should the file describe it twice).
std::optional<TSize> PrimaryDescribedSize(const TMeta& meta, const std::uint8_t* data,
                                          std::size_t size) {
  const auto item = meta.items.find(meta.primary);
  if (item == meta.items.end()) return std::nullopt;
  std::optional<TSize> largest;
  for (const std::uint32_t type : item->second.types) {
    if (type != FourCC("grid") && type != FourCC("iovl")) continue;
    for (const auto& pieces : item->second.locations) {
      const auto bytes = ItemBytes(pieces, data, size);
      if (!bytes) continue;
      if (const auto described = DescribedSize(type, *bytes)) {
        largest = Larger(largest.value_or(TSize{0, 0}), *described);
      }
    }
  }
  return largest;
}

// Follows every picture libheif makes to decode the primary one: the canvas of each grid and
// overlay, each coded picture (its tiles and layers) and each auxiliary picture (alpha) of
// those, as often as they are used. Each is held to the size of the whole picture (with room
// for coded sizes rounded up to whole blocks and for a small picture stored in one larger
// tile), and all of them together to a few times that: a damaged file must not make libheif
// decode gigapixels for a small picture, in one part or in many.
class TPartsCheck {
 public:
  TPartsCheck(const TMeta& meta, const std::uint8_t* data, std::size_t size,
              const std::string& name, TSize picture)
      : meta_(meta), data_(data), size_(size), name_(name), picture_(picture) {
    allowed_ = {std::max(picture.first + kBlockRoom, kSmallPart),
                std::max(picture.second + kBlockRoom, kSmallPart)};
    for (const TReference& reference : meta.references) {
      if (reference.type == FourCC("dimg")) {
        auto& parts = parts_[reference.from];
        parts.insert(parts.end(), reference.to.begin(), reference.to.end());
      } else if (reference.type == FourCC("auxl")) {
        // An auxiliary picture points at the picture it belongs to.
        for (const std::uint32_t to : reference.to) auxiliary_[to].push_back(reference.from);
      }
    }
  }

  void Follow(std::uint32_t id) {
    if (++steps_ > kMaxSteps) Fail("too many parts");
    if (path_.size() >= kMaxDepth) Fail("parts nested too deeply");
    if (std::find(path_.begin(), path_.end(), id) != path_.end()) {
      Fail("its pictures are made from each other");
    }
    const auto found = meta_.items.find(id);
    if (found == meta_.items.end()) return;
    const TItem& item = found->second;
    path_.push_back(id);
    bool derived = false;
    for (const std::uint32_t type : item.types) {
      if (type == FourCC("grid") || type == FourCC("iovl")) {
        derived = true;
        for (const TItemBytes& bytes : Bytes(item)) {
          if (const auto canvas = DescribedSize(type, bytes)) Count(*canvas);
        }
      } else if (type == FourCC("iden")) {
        derived = true;
      } else if (type == FourCC("hvc1") || type == FourCC("av01")) {
        Count(CodedSize(id, item, type));
      }
    }
    if (const auto parts = parts_.find(id); derived && parts != parts_.end()) {
      for (const std::uint32_t part : parts->second) {
        // libheif decodes a part by its ID and takes for granted that it is a picture (an
        // identity or overlay picture made from an Exif item stops the whole program).
        if (!IsPicture(part)) {
          Fail("picture " + std::to_string(id) + " is made from item " + std::to_string(part) +
               ", which is not a picture");
        }
        Follow(part);
      }
    }
    if (const auto auxiliary = auxiliary_.find(id); auxiliary != auxiliary_.end()) {
      for (const std::uint32_t part : auxiliary->second) Follow(part);
    }
    path_.pop_back();
  }

 private:
  // Sides a part may exceed the whole picture by: coded sizes are whole blocks of up to 64
  // pixels (HEVC) and encoders pad small pictures further.
  static constexpr std::uint64_t kBlockRoom = 128;
  // Up to this size a part is allowed whatever the picture's size: a picture of a few
  // hundred pixels may be stored as one 512 x 512 tile.
  static constexpr std::uint64_t kSmallPart = 1024;
  // All parts together, in allowed areas: a grid's canvas and its tiles, and the same again
  // for an alpha picture, with tiles reaching past the picture's edge, stay well below.
  static constexpr std::uint64_t kMaxPartsArea = 10;
  // Bytes libheif copies out of the file for the parts, per byte of the file.
  static constexpr std::uint64_t kMaxReadsPerFileByte = 4;
  static constexpr std::uint64_t kMaxSteps = 1 << 20;
  static constexpr std::size_t kMaxDepth = 16;

  // Whether libheif holds the item as a picture: by the type of its first "infe" entry.
  bool IsPicture(std::uint32_t id) const {
    const auto found = meta_.items.find(id);
    if (found == meta_.items.end() || !found->second.firstType) return false;
    const std::uint32_t type = *found->second.firstType;
    return type == FourCC("hvc1") || type == FourCC("av01") || type == FourCC("vvc1") ||
           type == FourCC("grid") || type == FourCC("iden") || type == FourCC("iovl");
  }

  [[noreturn]] void Fail(const std::string& what) const {
    ThrowFileError(name_, "damaged HEIF file (" + what + ")");
  }

  // libheif copies an item's bytes out of the file for each use.
  void CountReads(const TItem& item) {
    for (const auto& pieces : item.locations) {
      for (const auto& [offset, length] : pieces) {
        read_ += length != 0 || offset > size_ ? length : size_ - offset;
      }
    }
    if (read_ > kMaxReadsPerFileByte * std::uint64_t{size_} + 65536) {
      Fail("its parts use the same data over and over");
    }
  }

  std::vector<TItemBytes> Bytes(const TItem& item) {
    CountReads(item);
    std::vector<TItemBytes> all;
    for (const auto& pieces : item.locations) {
      if (auto bytes = ItemBytes(pieces, data_, size_)) all.push_back(std::move(*bytes));
    }
    return all;
  }

  TSize CodedSize(std::uint32_t id, const TItem& item, std::uint32_t type) {
    const auto known = coded_.find({id, type});
    if (known != coded_.end()) {
      CountReads(item);
      return known->second;
    }
    std::vector<const TBox*> configs;
    const std::uint32_t configType = type == FourCC("hvc1") ? FourCC("hvcC") : FourCC("av1C");
    for (const unsigned index : item.properties) {
      if (index >= 1 && index <= meta_.properties.size() &&
          meta_.properties[index - 1].type == configType) {
        configs.push_back(&meta_.properties[index - 1]);
      }
    }
    const std::vector<TItemBytes> locations = Bytes(item);
    const TSize size = type == FourCC("hvc1") ? HevcCodedSize(configs, locations, data_)
                                              : Av1CodedSize(configs, locations, data_);
    coded_[{id, type}] = size;
    return size;
  }

  void Count(TSize part) {
    if (part.first > allowed_.first || part.second > allowed_.second) {
      Fail("a part of the picture is " + std::to_string(part.first) + " x " +
           std::to_string(part.second) + " pixels, the whole picture " +
           std::to_string(picture_.first) + " x " + std::to_string(picture_.second));
    }
    area_ += part.first * part.second;
    if (area_ > kMaxPartsArea * allowed_.first * allowed_.second) {
      Fail("its parts add up to " + std::to_string(area_ / 1'000'000) +
           " megapixels for a picture of " + std::to_string(picture_.first) + " x " +
           std::to_string(picture_.second));
    }
  }

  const TMeta& meta_;
  const std::uint8_t* data_;
  std::size_t size_;
  const std::string& name_;
  TSize picture_;
  TSize allowed_;
  std::map<std::uint32_t, std::vector<std::uint32_t>> parts_, auxiliary_;
  std::vector<std::uint32_t> path_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, TSize> coded_;
  std::uint64_t area_ = 0, read_ = 0, steps_ = 0;
};

}  // namespace

std::optional<THeifSize> HeifPrimaryDeclaredSize(const std::uint8_t* data, std::size_t size) {
  const std::optional<TMeta> meta = ReadMeta(data, size);
  if (!meta) return std::nullopt;
  const auto primary = meta->items.find(meta->primary);
  if (primary == meta->items.end()) return std::nullopt;
  static const std::string kName;
  TByteReader in(data, size, kName);
  std::optional<THeifSize> sides;
  bool quarterTurn = false;
  try {
    for (const unsigned index : primary->second.properties) {
      if (index == 0 || index > meta->properties.size()) continue;
      const TBox& box = meta->properties[index - 1];
      in.Seek(box.body);
      if (box.type == FourCC("ispe") && box.size >= 12 && !sides) {
        in.Skip(4);
        const std::uint32_t width = in.U32BE();
        sides = THeifSize{width, in.U32BE()};
      } else if (box.type == FourCC("irot") && box.size >= 1) {
        quarterTurn = (in.U8() & 1) != 0;
      }
    }
  } catch (const Error&) {
    return std::nullopt;
  }
  if (sides && quarterTurn) std::swap(sides->first, sides->second);
  return sides;
}

std::optional<THeifSize> HeifDerivedPictureSize(const std::uint8_t* data, std::size_t size) {
  const std::optional<TMeta> meta = ReadMeta(data, size);
  if (!meta) return std::nullopt;
  return PrimaryDescribedSize(*meta, data, size);
}

void CheckHeifParts(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    THeifSize whole) {
  if (const std::optional<TMeta> meta = ReadMeta(data, size)) {
    TPartsCheck(*meta, data, size, nameForErrors, whole).Follow(meta->primary);
  }
}

}  // namespace sw
