/*
 * Checks that FindEmbeddedProfile returns an ICC profile byte for byte from JPEG, PNG, TIFF, PSD,
 * WebP and HEIF data. Builder functions wrap a made-up profile in a small container, deriving
 * lengths, offsets and checksums from its real size. The tests then hand over these bytes whole,
 * damaged or cut short, and look at two results: the data, which must be the whole profile or
 * empty, and the problem text, which tells a damaged profile from an absent one.
 */
#include "pipeline/formats/icc_profile.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include "../jpeg_fixtures.h"

namespace sw {
namespace {

using test::Append;
using test::Bytes;

Bytes BigEndian32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

Bytes LittleEndian32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// A stand-in profile: the extractor only moves bytes, it does not parse them.
Bytes FakeProfile(std::size_t size) {
  // Byte i is i * 7 + 3 modulo 256, so the 300-byte chunks of a 1001-byte profile start with 3,
  // 55, 107 and 159, and pieces joined in the wrong order cannot compare equal.
  Bytes p(size);
  for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return p;
}

Bytes JpegApp2(const Bytes& profile, std::size_t chunk, bool reversed) {
  std::vector<Bytes> segments = test::IccSegments(profile, chunk);
  if (reversed) std::reverse(segments.begin(), segments.end());
  Bytes out{0xFF, 0xD8};
  Append(out, test::Segment(0xE0, test::JfifPayload()));
  for (const Bytes& s : segments) Append(out, s);
  // A start-of-scan whose length of 2 counts only itself, two bytes of scan data and the end
  // marker: this ends the header segments without being a decodable picture.
  Append(out, {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9});
  return out;
}

Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes out = BigEndian32(static_cast<std::uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so these two are joined first.
  Bytes body(type, type + 4);
  Append(body, data);
  Append(out, body);
  Append(out, BigEndian32(static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())))));
  return out;
}

Bytes PngIccp(const Bytes& profile) {
  // compressBound gives the worst case; compress then puts the real length into size, and the
  // buffer is cut to it so that no unused tail gets into the chunk.
  uLongf size = compressBound(static_cast<uLong>(profile.size()));
  Bytes z(size);
  compress(z.data(), &size, profile.data(), static_cast<uLong>(profile.size()));
  z.resize(size);
  Bytes data = test::Text("ICC");
  // The first zero ends the profile name, the second is the compression method.
  data.push_back(0);
  data.push_back(0);
  Append(data, z);
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Append(out, PngChunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
  Append(out, PngChunk("iCCP", data));
  Append(out, PngChunk("IDAT", {}));
  Append(out, PngChunk("IEND", {}));
  return out;
}

Bytes TiffTag(const Bytes& profile, bool bigEndian) {
  test::TiffWriter w(bigEndian);
  w.Header(8);
  w.U16(2);
  w.Entry(0x0100, 3, 1, 1);
  // The value is an offset from the file start: 8 bytes of header, 2 for the entry count, 24 for
  // two entries and 4 for the next directory. The profile thus lies at 38, and another entry would
  // move it by 12.
  w.Entry(34675, 7, static_cast<std::uint32_t>(profile.size()), 8 + 2 + 24 + 4);
  w.U32(0);
  Bytes out = w.Data();
  Append(out, profile);
  return out;
}

Bytes PsdResource(const Bytes& profile) {
  Bytes out = test::Text("8BPS");
  Append(out, {0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3});
  Append(out, BigEndian32(0));  // colour mode data
  Bytes resources;
  // A resource before it, with an odd name and odd size, to test the padding.
  Append(resources, test::Text("8BIM"));
  // The name length 1 and the letter x make two bytes and need no pad; the three data bytes do,
  // and the size of 3 leaves that pad out.
  Append(resources, {0x04, 0x04, 1, 'x', 0, 0, 0, 3, 1, 2, 3, 0});
  Append(resources, test::Text("8BIM"));
  Append(resources, {0x04, 0x0F, 0, 0});
  Append(resources, BigEndian32(static_cast<std::uint32_t>(profile.size())));
  Append(resources, profile);
  if (profile.size() % 2 != 0) resources.push_back(0);
  Append(out, BigEndian32(static_cast<std::uint32_t>(resources.size())));
  Append(out, resources);
  Append(out, BigEndian32(0));
  return out;
}

Bytes WebpIccp(const Bytes& profile) {
  Bytes chunks = test::Text("VP8X");
  Append(chunks, LittleEndian32(10));
  Append(chunks, {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Append(chunks, test::Text("ICCP"));
  Append(chunks, LittleEndian32(static_cast<std::uint32_t>(profile.size())));
  Append(chunks, profile);
  // The pad byte is left out of the chunk's own size but counts in the RIFF size below, as do the
  // 4 bytes of WEBP.
  if (profile.size() % 2 != 0) chunks.push_back(0);
  Bytes out = test::Text("RIFF");
  Append(out, LittleEndian32(static_cast<std::uint32_t>(chunks.size() + 4)));
  Append(out, test::Text("WEBP"));
  Append(out, chunks);
  return out;
}

Bytes Box(const char* type, const Bytes& body) {
  Bytes out = BigEndian32(static_cast<std::uint32_t>(body.size() + 8));
  Append(out, Bytes(type, type + 4));
  Append(out, body);
  return out;
}

Bytes HeifColr(const Bytes& profile) {
  Bytes colr = test::Text("prof");
  Append(colr, profile);
  Bytes ipco = Box("ispe", Bytes(12, 0));
  Append(ipco, Box("colr", colr));
  // This box starts with four bytes of version and flags, ahead of its child boxes.
  Bytes meta{0, 0, 0, 0};
  Append(meta, Box("hdlr", Bytes(24, 0)));
  Append(meta, Box("iprp", Box("ipco", ipco)));
  Bytes out = Box("ftyp", test::Text("heic\0\0\0\0mif1"));
  Append(out, Box("meta", meta));
  return out;
}

TEST(IccProfile, FoundInEveryContainer) {
  // The odd size forces the pad byte in PSD and WebP. Chunks of 300 give four segments, the last
  // with 101 bytes; 65519 is the most one segment holds, 65535 less 2 for the length, 12 for the
  // signature and 2 for the numbering.
  const Bytes profile = FakeProfile(1001);
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"JPEG, one segment", JpegApp2(profile, 65519, false)},
      {"JPEG, chunks in order", JpegApp2(profile, 300, false)},
      {"JPEG, chunks out of order", JpegApp2(profile, 300, true)},
      {"PNG iCCP", PngIccp(profile)},
      {"TIFF little-endian", TiffTag(profile, false)},
      {"TIFF big-endian", TiffTag(profile, true)},
      {"PSD resource", PsdResource(profile)},
      {"WebP ICCP", WebpIccp(profile)},
      {"HEIF colr", HeifColr(profile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TEmbeddedProfile found = FindEmbeddedProfile(c.file.data(), c.file.size());
    EXPECT_EQ(found.problem, "");
    EXPECT_EQ(found.data, profile);
  }
}

TEST(IccProfile, NoneWithoutAProfile) {
  const Bytes plain = test::JpegWith({test::Segment(0xFE, test::Text("hi"))}, TBitmap32(8, 8));
  const TEmbeddedProfile found = FindEmbeddedProfile(plain.data(), plain.size());
  EXPECT_TRUE(found.data.empty());
  EXPECT_EQ(found.problem, "");
  const Bytes text = test::Text("just some text, not a picture");
  EXPECT_TRUE(FindEmbeddedProfile(text.data(), text.size()).data.empty());
}

TEST(IccProfile, DamagedContainersGiveNoProfile) {
  const Bytes profile = FakeProfile(1001);
  Bytes missingChunk = JpegApp2(profile, 300, false);
  {
    // Drop the second of four chunks: sequence numbers 1, 3, 4 of 4 remain.
    const std::vector<Bytes> segments = test::IccSegments(profile, 300);
    missingChunk = {0xFF, 0xD8};
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (i != 1) Append(missingChunk, segments[i]);
    }
    Append(missingChunk, {0xFF, 0xD9});
  }
  Bytes duplicated{0xFF, 0xD8};
  Append(duplicated, test::IccSegments(profile, 65519)[0]);
  Append(duplicated, test::IccSegments(profile, 65519)[0]);
  Bytes badZlib = PngIccp(profile);
  // The index skips the 8-byte signature, the 25-byte IHDR chunk and the 8 bytes of length and
  // type. Of the 10 bytes after that, 5 are name, terminator and method, so the flip lands behind
  // the two-byte zlib header. The chunk's CRC is not renewed.
  badZlib[8 + 25 + 8 + 10] ^= 0xFF;  // inside the zlib stream of iCCP
  Bytes tiffBeyond = TiffTag(profile, false);
  // The directory stays intact, but its entry now claims 1001 bytes from offset 38 in a file of
  // 1038 bytes.
  tiffBeyond.resize(tiffBeyond.size() - 1);
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {{"JPEG chunk missing", missingChunk},
                        {"JPEG chunk twice", duplicated},
                        {"PNG stream damaged", badZlib},
                        {"TIFF profile beyond the end", tiffBeyond}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TEmbeddedProfile found = FindEmbeddedProfile(c.file.data(), c.file.size());
    EXPECT_TRUE(found.data.empty());
    EXPECT_NE(found.problem, "");
  }
}

TEST(IccProfile, EveryTruncationIsSafe) {
  const Bytes profile = FakeProfile(700);
  for (const Bytes& file : {JpegApp2(profile, 300, false), PngIccp(profile), TiffTag(profile, true),
                            PsdResource(profile), WebpIccp(profile), HeifColr(profile)}) {
    // Lengths run from 0 to one byte short of the file. A cut behind the profile may still yield
    // it, so both outcomes are allowed.
    for (std::size_t size = 0; size < file.size(); ++size) {
      const TEmbeddedProfile found = FindEmbeddedProfile(file.data(), size);
      // Either nothing or the whole profile, never a part of it.
      if (!found.data.empty()) {
        EXPECT_EQ(found.data, profile);
      }
    }
  }
}

}  // namespace
}  // namespace sw
