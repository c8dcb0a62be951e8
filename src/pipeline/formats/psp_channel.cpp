#include "pipeline/formats/psp_channel.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace sw {
namespace {

// Runs: a count above 128 repeats the next byte (count - 128) times, any other count
// copies that many bytes as they are. Returns the bytes written.
std::size_t UnpackRle(TByteReader& in, const std::uint8_t* src, std::size_t size,
                      std::vector<std::uint8_t>& out) {
  std::size_t s = 0, d = 0;
  const std::size_t n = out.size();
  while (d < n && s < size) {
    const unsigned count = src[s++];
    if (count > 128) {
      if (s >= size) in.Fail("damaged RLE data");
      const std::size_t run = std::min<std::size_t>(count - 128, n - d);
      std::memset(out.data() + d, src[s++], run);
      d += run;
    } else {
      if (count > size - s) in.Fail("damaged RLE data");
      const std::size_t run = std::min<std::size_t>(count, n - d);
      std::memcpy(out.data() + d, src + s, run);
      s += count;
      d += run;
    }
  }
  return d;
}

// Grows the output only as the stream really delivers data, up to cap bytes, so a
// header that claims a huge channel costs nothing unless the data is there.
void Inflate(TByteReader& in, const std::uint8_t* src, std::size_t size, std::size_t cap,
             std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) in.Fail("out of memory");
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(size, 0xFFFFFFFFu));
  std::size_t produced = 0;
  int result = Z_OK;
  while (produced < cap && result == Z_OK) {
    out.resize(std::min(cap, std::max<std::size_t>(1 << 16, produced * 2)));
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 0xFFFFFFFFu));
    const uInt before = z.avail_out;
    result = inflate(&z, Z_NO_FLUSH);
    produced += before - z.avail_out;
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream just stops
    if (result == Z_BUF_ERROR) result = Z_OK;
  }
  inflateEnd(&z);
  if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
    in.Fail("damaged LZ77 data");
  }
  out.resize(produced);
}

}  // namespace

PspChannel ReadPspChannel(TByteReader& in, std::size_t start, std::size_t end,
                          std::size_t initialLength, int majorVersion, int compression, int width,
                          int height, int bits, int maskWidth, int maskHeight) {
  in.Seek(start);
  std::size_t content = start;
  if (majorVersion >= 4) content += in.U32LE();
  const std::uint32_t compressedSize = in.U32LE();
  const std::uint32_t uncompressedSize = in.U32LE();
  PspChannel ch;
  ch.bitmapType = in.U16LE();
  ch.channelType = in.U16LE();
  if (majorVersion < 4) content = start + std::max<std::size_t>(initialLength, 12);
  if (content > end || compressedSize > end - content) in.Fail("file truncated");

  ch.bits = ch.bitmapType == 0 || ch.bitmapType == 8 ? bits : 8;  // masks are 8-bit grey
  if (ch.bitmapType == 2) {
    width = maskWidth;
    height = maskHeight;
  }
  const std::size_t tight = (static_cast<std::size_t>(width) * ch.bits + 7) / 8;
  const std::size_t padded = (tight + 3) & ~std::size_t{3};
  // The uncompressed size field is not reliable (old writers put the size of a whole
  // DIB there), so the data itself tells whether rows are padded to 4 bytes.
  (void)uncompressedSize;
  const std::uint64_t maxRatio = compression == kPspNone ? 1 : compression == kPspRle ? 64 : 1032;
  CheckCompressionRatio(in.FileName(), tight * height, compressedSize, maxRatio);

  const std::size_t cap = padded * height;
  const std::uint8_t* src = in.Data() + content;
  std::size_t produced = 0;
  if (compression == kPspNone) {
    produced = std::min<std::size_t>(compressedSize, cap);
    ch.bytes.assign(src, src + produced);
  } else if (compression == kPspRle) {
    ch.bytes.resize(cap);
    produced = UnpackRle(in, src, compressedSize, ch.bytes);
  } else if (compression == kPspLz77) {
    Inflate(in, src, compressedSize, cap, ch.bytes);
    produced = ch.bytes.size();
  } else {
    in.Fail("unsupported PSP compression " + std::to_string(compression));
  }
  if (produced >= padded * height) {
    ch.stride = padded;
  } else if (produced >= tight * height) {
    ch.stride = tight;
  } else {
    in.Fail(compression == kPspNone ? "file truncated" : "damaged PSP channel (too short)");
  }
  return ch;
}

}  // namespace sw
