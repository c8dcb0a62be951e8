#pragma once

// Small JPEG and EXIF fixtures built in memory: hand-written segments in front of a real
// encoding, and TIFF structures in either byte order.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/metadata.h"

namespace sw::test {

using Bytes = std::vector<std::uint8_t>;

// Byte by byte: GCC 12 warns falsely about vector::insert of one vector into another here.
inline void Append(Bytes& out, const Bytes& more) {
  for (std::uint8_t b : more) out.push_back(b);
}

// Top quarter red, the rest blue: tells top from bottom after a lossy round trip.
inline TBitmap32 TwoBandPicture(int width, int height) {
  TBitmap32 picture(width, height, Color32(20, 40, 230));
  picture.FillRectS(0, 0, width, height / 4, Color32(230, 30, 20));
  return picture;
}

// The picture a camera stores for upright with the given EXIF orientation, so that a viewer
// applying the orientation shows upright again. Written from the tag's definition (where
// the stored first row and first column are shown), not through the program's own turns.
inline TBitmap32 StoredWithOrientation(const TBitmap32& upright, int orientation) {
  const int w = upright.Width(), h = upright.Height();
  const bool sideways = orientation >= 5 && orientation <= 8;
  TBitmap32 stored(sideways ? h : w, sideways ? w : h);
  for (int sy = 0; sy < stored.Height(); ++sy) {
    for (int sx = 0; sx < stored.Width(); ++sx) {
      int x = sx, y = sy;  // where the stored pixel is shown
      switch (orientation) {
        case 2: x = w - 1 - sx; break;  // first column on the right
        case 3: x = w - 1 - sx; y = h - 1 - sy; break;  // first row at the bottom
        case 4: y = h - 1 - sy; break;  // first row at the bottom, left
        case 5: x = sy; y = sx; break;  // first row on the left, top
        case 6: x = w - 1 - sy; y = sx; break;  // first row on the right, top
        case 7: x = w - 1 - sy; y = h - 1 - sx; break;  // first row on the right, bottom
        case 8: x = sy; y = h - 1 - sx; break;  // first row on the left, bottom
        default: break;
      }
      stored.Pixel(sx, sy) = upright.Pixel(x, y);
    }
  }
  return stored;
}

inline Bytes ReadBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& fileName, const Bytes& bytes) {
  std::ofstream(fileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// FF, marker, big-endian length (counting itself), payload.
inline Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes out{0xFF, marker, static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length & 0xFF)};
  Append(out, payload);
  return out;
}

// A segment's stored form in the metadata store: length bytes and payload.
inline Bytes StoredForm(const Bytes& segment) {
  return Bytes(segment.begin() + 2, segment.end());
}

// The encoding of picture from its first table segment on.
inline Bytes EncodedBody(const TBitmap32& picture, int quality = 90) {
  Bytes stream;
  WriteJpegStream(picture, stream, quality);
  return Bytes(stream.begin() + static_cast<std::ptrdiff_t>(PictureDataStart(stream)),
               stream.end());
}

// SOI, the given segments, then a real picture.
inline Bytes JpegWith(const std::vector<Bytes>& segments, const TBitmap32& picture,
                      int quality = 90) {
  Bytes out{0xFF, 0xD8};
  for (const Bytes& s : segments) Append(out, s);
  const Bytes body = EncodedBody(picture, quality);
  Append(out, body);
  return out;
}

// Writes TIFF numbers in one byte order.
class TiffWriter {
 public:
  explicit TiffWriter(bool bigEndian) : big_(bigEndian) {}

  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) {
    if (big_) {
      U8(static_cast<std::uint8_t>(v >> 8));
      U8(static_cast<std::uint8_t>(v));
    } else {
      U8(static_cast<std::uint8_t>(v));
      U8(static_cast<std::uint8_t>(v >> 8));
    }
  }
  void U32(std::uint32_t v) {
    if (big_) {
      U16(static_cast<std::uint16_t>(v >> 16));
      U16(static_cast<std::uint16_t>(v));
    } else {
      U16(static_cast<std::uint16_t>(v));
      U16(static_cast<std::uint16_t>(v >> 16));
    }
  }
  void Header(std::uint32_t firstIfd) {
    U8(big_ ? 'M' : 'I');
    U8(big_ ? 'M' : 'I');
    U16(42);
    U32(firstIfd);
  }
  // One entry whose value fits the four value bytes (SHORT values left-justified).
  void Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    U16(tag);
    U16(type);
    U32(count);
    if (type == 3 && count == 1) {
      U16(static_cast<std::uint16_t>(value));
      U16(0);
    } else {
      U32(value);
    }
  }
  std::size_t Size() const { return bytes_.size(); }
  const Bytes& Data() const { return bytes_; }

 private:
  bool big_;
  Bytes bytes_;
};

struct ExifSpec {
  bool bigEndian = false;
  std::uint16_t sizeType = 3;  // 3 SHORT, 4 LONG; 0 leaves the size tags out
  std::uint32_t width = 640;
  std::uint32_t height = 480;
  std::uint16_t orientation = 1;
};

// "Exif\0\0", then IFD0 (Orientation, ExifOffset) at 8 and the Exif IFD (sizes) at 38.
inline Bytes ExifPayload(const ExifSpec& spec) {
  TiffWriter w(spec.bigEndian);
  w.Header(8);
  w.U16(2);
  w.Entry(0x0112, 3, 1, spec.orientation);
  w.Entry(0x8769, 4, 1, 38);
  w.U32(0);
  const std::uint16_t sizeTags = spec.sizeType == 0 ? 0 : 2;
  w.U16(static_cast<std::uint16_t>(1 + sizeTags));
  w.Entry(0x9000, 7, 4, 0x30333230);  // ExifVersion "0230" as four bytes
  if (sizeTags != 0) {
    w.Entry(0xA002, spec.sizeType, 1, spec.width);
    w.Entry(0xA003, spec.sizeType, 1, spec.height);
  }
  w.U32(0);
  Bytes payload{'E', 'x', 'i', 'f', 0, 0};
  Append(payload, w.Data());
  return payload;
}

inline Bytes ExifPayloadFromTiff(const Bytes& tiff) {
  Bytes payload{'E', 'x', 'i', 'f', 0, 0};
  Append(payload, tiff);
  return payload;
}

inline Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// APP2 segments carrying profile in chunks of at most chunkSize bytes.
inline std::vector<Bytes> IccSegments(const Bytes& profile, std::size_t chunkSize = 65519) {
  std::vector<Bytes> segments;
  const std::size_t count = (profile.size() + chunkSize - 1) / chunkSize;
  for (std::size_t i = 0; i < count; ++i) {
    Bytes payload = Text("ICC_PROFILE");
    payload.push_back(0);
    payload.push_back(static_cast<std::uint8_t>(i + 1));
    payload.push_back(static_cast<std::uint8_t>(count));
    const std::size_t end = std::min(profile.size(), (i + 1) * chunkSize);
    for (std::size_t j = i * chunkSize; j < end; ++j) payload.push_back(profile[j]);
    segments.push_back(Segment(0xE2, payload));
  }
  return segments;
}

inline Bytes JfifPayload() {
  return {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 72, 0, 72, 0, 0};
}

}  // namespace sw::test
