/*
 * Looks for the ICC colour profile embedded in a picture file held in memory and returns a copy of
 * its bytes. FindEmbeddedProfile picks a parser from the opening bytes, and that parser walks the
 * container's segments, chunks, tags or boxes through TBytes until it meets the profile. Results
 * come in three kinds: profile data, an empty result when no profile was found, and empty data
 * with a fault text from Damaged. Profiles above kMaxProfileBytes are refused, before their bytes
 * are copied or while they are being inflated.
 */
#include "pipeline/formats/icc_profile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace sw {
namespace {

// Bounds-checked reads: every helper answers false instead of reading past size.
class TBytes {
 public:
  // Keeps only the pointer, so the buffer must outlive the object. At and the number readers do no
  // check of their own: call Has first, or rely on the 12 bytes FindEmbeddedProfile guarantees.
  TBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Size() const { return size_; }
  const std::uint8_t* At(std::size_t offset) const { return data_ + offset; }
  // Subtracting instead of adding keeps huge values from wrapping round: with size 100, offset 90
  // and count 20, 20 is compared with 10 and refused.
  bool Has(std::uint64_t offset, std::uint64_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  bool Equals(std::size_t offset, const char* text) const {
    const std::size_t n = std::strlen(text);
    return Has(offset, n) && std::memcmp(data_ + offset, text, n) == 0;
  }
  std::uint32_t Be16(std::size_t o) const { return std::uint32_t{data_[o]} << 8 | data_[o + 1]; }
  std::uint32_t Be32(std::size_t o) const { return Be16(o) << 16 | Be16(o + 2); }
  std::uint32_t Le16(std::size_t o) const { return std::uint32_t{data_[o + 1]} << 8 | data_[o]; }
  std::uint32_t Le32(std::size_t o) const { return Le16(o + 2) << 16 | Le16(o); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

TEmbeddedProfile Damaged(const std::string& what) {
  return TEmbeddedProfile{{}, what};
}

// The caller must have checked the range already; only the size cap is tested here.
TEmbeddedProfile Copied(const TBytes& b, std::size_t offset, std::size_t count) {
  if (count > kMaxProfileBytes) return Damaged("embedded colour profile too large");
  TEmbeddedProfile p;
  p.data.assign(b.At(offset), b.At(offset) + count);
  return p;
}

// JPEG: a profile larger than one segment is split over APP2 segments, each opened by
// "ICC_PROFILE", a NUL, its 1-based sequence number and the number of chunks.
TEmbeddedProfile FromJpeg(const TBytes& b) {
  constexpr char kId[] = "ICC_PROFILE";
  // sizeof kId counts the closing NUL, so this is 12 + 2 = 14 bytes.
  constexpr std::size_t kHeader = sizeof kId + 2;  // identifier, NUL, sequence, count
  // Sequence number to offset and length. The map's order joins the chunks correctly even when the
  // file stores them out of order.
  std::map<unsigned, std::pair<std::size_t, std::size_t>> chunks;
  unsigned expected = 0;
  std::size_t p = 2;
  while (b.Has(p, 4)) {
    if (*b.At(p) != 0xFF) break;
    const std::uint8_t marker = *b.At(p + 1);
    if (marker == 0xFF) {  // fill byte
      ++p;
      continue;
    }
    // These markers stand alone, with no length field to step over.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      p += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the profile precedes the picture data
    // The length counts its own two bytes but not the marker, hence the - 2 for the payload and
    // the 2 + length for the next marker.
    const std::size_t length = b.Be16(p + 2);
    if (length < 2 || !b.Has(p + 2, length)) break;
    const std::size_t payload = p + 4;
    const std::size_t payloadSize = length - 2;
    if (marker == 0xE2 && payloadSize >= kHeader && b.Equals(payload, kId) &&
        *b.At(payload + sizeof kId - 1) == 0) {
      const unsigned sequence = *b.At(payload + sizeof kId);
      const unsigned count = *b.At(payload + sizeof kId + 1);
      // A repeated number or a count that differs between segments leaves no certain way to join
      // the profile.
      if (sequence == 0 || count == 0 || sequence > count ||
          (expected != 0 && expected != count) || chunks.count(sequence) != 0) {
        return Damaged("damaged colour profile chunks");
      }
      expected = count;
      chunks[sequence] = {payload + kHeader, payloadSize - kHeader};
    }
    p += 2 + length;
  }
  if (chunks.empty()) return {};
  // The numbers are distinct and lie between 1 and expected, so an equal count proves that none is
  // missing.
  if (chunks.size() != expected) return Damaged("incomplete colour profile");
  TEmbeddedProfile profile;
  for (const auto& [sequence, chunk] : chunks) {
    if (profile.data.size() + chunk.second > kMaxProfileBytes) {
      return Damaged("embedded colour profile too large");
    }
    profile.data.insert(profile.data.end(), b.At(chunk.first), b.At(chunk.first) + chunk.second);
  }
  return profile;
}

// Inflates a zlib stream of at most kMaxProfileBytes.
bool Inflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(std::min<std::size_t>(size, 0xFFFFFFFFu));
  out.clear();
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t done = out.size();
    if (done >= kMaxProfileBytes) break;
    // The buffer starts at 64 KB and doubles, up to the cap, so a small stream never claims the
    // full allowance.
    out.resize(std::min(kMaxProfileBytes, std::max<std::size_t>(done * 2, 64 * 1024)));
    zs.next_out = out.data() + done;
    zs.avail_out = static_cast<uInt>(out.size() - done);
    status = inflate(&zs, Z_NO_FLUSH);
    // Cuts off the unused tail, so that out.size() is again the number of bytes produced and the
    // next round writes right after them.
    out.resize(out.size() - zs.avail_out);
    if (status == Z_BUF_ERROR && zs.avail_in == 0) break;  // input ended early
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  inflateEnd(&zs);
  return status == Z_STREAM_END;
}

// PNG: iCCP holds a name (1-79 bytes), a NUL, compression method 0 and a zlib stream.
TEmbeddedProfile FromPng(const TBytes& b) {
  std::size_t p = 8;
  while (b.Has(p, 8)) {
    const std::uint32_t length = b.Be32(p);
    const std::size_t type = p + 4;
    // The 4 is the CRC after the data; adding in 64 bits keeps a length near the 32-bit limit from
    // wrapping.
    if (!b.Has(p + 8, std::uint64_t{length} + 4)) break;
    if (b.Equals(type, "IDAT") || b.Equals(type, "IEND")) break;
    if (b.Equals(type, "iCCP")) {
      const std::uint8_t* d = b.At(p + 8);
      const auto* nul = static_cast<const std::uint8_t*>(std::memchr(d, 0, std::min<std::size_t>(length, 80)));
      // The length test comes before nul[1] so that the method byte is read only when it lies
      // inside the chunk.
      if (nul == nullptr || nul == d || static_cast<std::size_t>(nul - d) + 2 > length || nul[1] != 0) {
        return Damaged("damaged iCCP chunk");
      }
      // Skips the name, its NUL and the method byte: a 3-byte name puts the stream at 5.
      const std::size_t start = static_cast<std::size_t>(nul - d) + 2;
      TEmbeddedProfile profile;
      if (!Inflate(d + start, length - start, profile.data)) return Damaged("damaged iCCP chunk");
      return profile;
    }
    p += std::size_t{12} + length;
  }
  return {};
}

// TIFF: tag 34675 (InterColorProfile) of the first IFD, type BYTE or UNDEFINED.
TEmbeddedProfile FromTiff(const TBytes& b) {
  const bool big = *b.At(0) == 'M';
  auto u16 = [&](std::size_t o) { return big ? b.Be16(o) : b.Le16(o); };
  auto u32 = [&](std::size_t o) { return big ? b.Be32(o) : b.Le32(o); };
  const std::uint32_t ifd = u32(4);
  if (!b.Has(ifd, 2)) return {};
  const std::uint32_t entries = u16(ifd);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t e = ifd + 2 + std::size_t{12} * i;
    if (!b.Has(e, 12)) break;
    if (u16(e) != 34675) continue;
    const std::uint32_t type = u16(e + 2);
    const std::uint32_t count = u32(e + 4);
    if ((type != 1 && type != 7) || count < 4) return Damaged("damaged colour profile tag");
    // A value of up to four bytes sits in the entry itself; a longer one is found through the
    // offset stored there.
    const std::size_t offset = count <= 4 ? e + 8 : u32(e + 8);
    if (!b.Has(offset, count)) return Damaged("colour profile beyond the end of the file");
    return Copied(b, offset, count);
  }
  return {};
}

// PSD: header, colour mode data, then the image resources: "8BIM", an ID, a Pascal name
// padded to an even length, a size and the data padded to an even length.
TEmbeddedProfile FromPsd(const TBytes& b) {
  std::size_t p = 26;
  if (!b.Has(p, 4)) return {};
  // Steps over the colour mode data: its 4-byte length, then that many bytes.
  p += std::size_t{4} + b.Be32(p);
  if (!b.Has(p, 4)) return {};
  const std::uint64_t end = std::uint64_t{p} + 4 + b.Be32(p);
  if (!b.Has(p + 4, end - p - 4)) return {};
  p += 4;
  while (p + 12 <= end) {
    if (!b.Equals(p, "8BIM")) break;
    const std::uint32_t id = b.Be16(p + 4);
    const std::size_t nameLength = *b.At(p + 6);
    // The length byte and name together take an even number of bytes: a length of 0 gives 2, 3
    // gives 4, and 4 gives 6.
    std::size_t q = p + 6 + ((nameLength + 2) & ~std::size_t{1});
    if (q + 4 > end) break;
    const std::uint32_t size = b.Be32(q);
    q += 4;
    // Only an overlong profile is reported as damage; any other overlong resource just ends the
    // search.
    if (size > end - q) return id == 1039 ? Damaged("colour profile beyond its section") : TEmbeddedProfile{};
    if (id == 1039) return Copied(b, q, size);
    p = q + ((std::size_t{size} + 1) & ~std::size_t{1});
  }
  return {};
}

// WebP: RIFF chunks after "WEBP"; the profile is the ICCP chunk of an extended file.
TEmbeddedProfile FromWebp(const TBytes& b) {
  // The RIFF size leaves out the first 8 bytes. The smaller of the two ends is used, so a wrong
  // size cannot lead past the buffer.
  const std::uint64_t end = std::min<std::uint64_t>(b.Size(), std::uint64_t{b.Le32(4)} + 8);
  std::size_t p = 12;
  while (p + 8 <= end) {
    const std::uint32_t size = b.Le32(p + 4);
    if (size > end - p - 8) break;
    if (b.Equals(p, "ICCP")) return Copied(b, p + 8, size);
    // Chunks of odd size are followed by a padding byte: size 5 moves on by 14.
    p += std::size_t{8} + size + (size & 1);
  }
  return {};
}

// ISO base media boxes: 32-bit size and type, size 1 = 64-bit size follows, 0 = to the end.
struct TBox {
  std::size_t body = 0;
  std::size_t end = 0;
  bool ok = false;
};

TBox BoxAt(const TBytes& b, std::size_t p, std::size_t end) {
  TBox box;
  if (p + 8 > end) return box;
  std::uint64_t size = b.Be32(p);
  box.body = p + 8;
  if (size == 1) {
    if (p + 16 > end) return box;
    size = std::uint64_t{b.Be32(p + 8)} << 32 | b.Be32(p + 12);
    box.body = p + 16;
  } else if (size == 0) {
    size = end - p;
  }
  // A box must at least cover its own header. That keeps end beyond p, so walks from box to box
  // always move forward.
  if (size < box.body - p || size > end - p) return box;
  box.end = p + static_cast<std::size_t>(size);
  box.ok = true;
  return box;
}

// Finds the first child box of that type inside [p, end).
TBox ChildBox(const TBytes& b, std::size_t p, std::size_t end, const char* type) {
  for (int guard = 0; guard < 10000; ++guard) {
    const TBox box = BoxAt(b, p, end);
    if (!box.ok) break;
    if (b.Equals(p + 4, type)) return box;
    p = box.end;
  }
  return {};
}

// HEIF and AVIF: meta (a full box) > iprp > ipco > colr with colour type "prof" or "rICC".
TEmbeddedProfile FromHeif(const TBytes& b) {
  const TBox meta = ChildBox(b, 0, b.Size(), "meta");
  // The 4 bytes skipped are the version and flags that a full box has before its children.
  if (!meta.ok || meta.body + 4 > meta.end) return {};
  const TBox iprp = ChildBox(b, meta.body + 4, meta.end, "iprp");
  if (!iprp.ok) return {};
  const TBox ipco = ChildBox(b, iprp.body, iprp.end, "ipco");
  if (!ipco.ok) return {};
  std::size_t p = ipco.body;
  for (int guard = 0; guard < 10000; ++guard) {
    const TBox colr = ChildBox(b, p, ipco.end, "colr");
    if (!colr.ok) break;
    if (colr.body + 4 <= colr.end && (b.Equals(colr.body, "prof") || b.Equals(colr.body, "rICC"))) {
      return Copied(b, colr.body + 4, colr.end - colr.body - 4);
    }
    // A colr box of another colour type may come first, so the search goes on behind it.
    p = colr.end;
  }
  return {};
}

}  // namespace

TEmbeddedProfile FindEmbeddedProfile(const std::uint8_t* data, std::size_t size) {
  try {
    const TBytes b(data, size);
    // With 12 bytes certain, the signature tests and the parsers can read their fixed header
    // fields without a further check.
    if (size < 12) return {};
    if (data[0] == 0xFF && data[1] == 0xD8) return FromJpeg(b);
    if (b.Equals(0, "\x89PNG\r\n\x1a\n")) return FromPng(b);
    if (b.Equals(0, "II*") || b.Equals(0, "MM")) {
      // Completes the signature: "II*" needs a zero fourth byte, and "MM" needs the bytes 0 and
      // 42.
      if ((data[0] == 'I' && data[3] == 0) || (data[0] == 'M' && data[2] == 0 && data[3] == 42)) {
        return FromTiff(b);
      }
    }
    if (b.Equals(0, "8BPS")) return FromPsd(b);
    if (b.Equals(0, "RIFF") && b.Equals(8, "WEBP")) return FromWebp(b);
    if (b.Equals(4, "ftyp")) return FromHeif(b);
  } catch (const std::bad_alloc&) {
    return Damaged("embedded colour profile too large");
  }
  // An unknown format gives the same empty result as a known one without a profile.
  return {};
}

}  // namespace sw
