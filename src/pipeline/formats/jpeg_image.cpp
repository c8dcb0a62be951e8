/*
 * Holds a picture as raw BGR bytes, as compressed JPEG data, or both. Assign fills the raw copy
 * and drops the compressed data, so Compress has to run before saving or decoding. LoadFromFile
 * goes the other way: it takes compressed data and drops the raw copy, so Compress then throws
 * until the next Assign. Saving and decoding use the compressed data alone.
 */
#include "pipeline/formats/jpeg_image.h"

#include "base/error.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_lib.h"

namespace sw {
namespace {

// reading: a fault in reading a file, which says in plain words what is wrong with it.
[[noreturn]] void ThrowFault(const jpeg::TFault& fault, const char* stage,
                             const std::string& fileName, bool reading = true) {
  const std::string plain = reading ? jpeg::PlainFault(fault) : std::string();
  throw EIJLError(FormatIjlMessage(stage, fileName, fault.text, fault.code, plain), fault.code);
}

}  // namespace

void TJPEGImage::Assign(const TBitmap32& picture) {
  width_ = picture.Width();
  height_ = picture.Height();
  data_.clear();
  fileName_.clear();
  // Widened before multiplying: 50000 x 50000 is 2.5 billion, more than a 32-bit int holds. An
  // empty picture gives no bytes, which Compress takes as nothing assigned.
  const std::size_t pixels = picture.Empty() ? 0 : static_cast<std::size_t>(width_) * height_;
  bgr_.resize(pixels * 3);
  const TColor32* src = picture.Bits();
  std::uint8_t* dst = bgr_.data();
  for (std::size_t i = 0; i < pixels; ++i, dst += 3) {
    dst[0] = BlueOf(src[i]);
    dst[1] = GreenOf(src[i]);
    dst[2] = RedOf(src[i]);
  }
}

void TJPEGImage::Compress() {
  if (bgr_.empty()) throw Error("No image to save");
  const jpeg::TRows rows{bgr_.data(), static_cast<std::size_t>(width_) * 3, width_, height_, 3};
  // libjpeg's standard Huffman tables, as its defaults give them.
  const jpeg::TFault fault = jpeg::Encode(rows, {CompressionQuality, false}, data_);
  if (fault.Failed()) {
    // Data from an earlier Compress goes too, so that saving cannot write out a stale encoding;
    // the raw copy stays for another try.
    data_.clear();
    ThrowFault(fault, fault.stage == jpeg::TFault::Stage::kInit ? "initialising for" : "Saving",
               "", false);
  }
}

void TJPEGImage::SaveToFile(const std::string& fileName) const {
  if (data_.empty()) throw Error("No image to save");
  if (!WriteFileBytes(fileName, data_.data(), data_.size())) {
    throw Error(fileName + "\rcannot be written");
  }
}

void TJPEGImage::SaveToStream(std::vector<std::uint8_t>& stream) const {
  if (data_.empty()) throw Error("No image to save");
  stream = data_;
}

void TJPEGImage::LoadFromFile(const std::string& fileName) {
  if (!FileExists(fileName)) throw Error(fileName + "\rdoes not exist");
  std::vector<std::uint8_t> data;
  if (!ReadFileBytes(fileName, data)) throw Error(fileName + "\rcannot be read");
  jpeg::THeader header;
  // No member changes until the header has been read, so a bad file leaves the object as it was.
  // Damage behind the header shows only in DecodeTo.
  const jpeg::TFault fault = jpeg::ReadHeader(data.data(), data.size(), header);
  if (fault.Failed()) {
    ThrowFault(
        fault,
        fault.stage == jpeg::TFault::Stage::kInit ? "initialising for" : "reading parameters of",
        fileName);
  }
  bgr_.clear();
  data_ = std::move(data);
  fileName_ = fileName;
  width_ = header.width;
  height_ = header.height;
}

void TJPEGImage::DecodeTo(TBitmap32& target) const {
  if (data_.empty()) throw Error("No image to decode");
  const jpeg::TFault fault = jpeg::Decode(data_.data(), data_.size(), target);
  if (fault.Failed()) {
    const char* stage = "reading";
    if (fault.stage == jpeg::TFault::Stage::kInit) stage = "initialising for";
    // Possible even after LoadFromFile succeeded: the size limits are checked in decoding, not in
    // ReadHeader, and count as header faults.
    if (fault.stage == jpeg::TFault::Stage::kHeader) stage = "reading parameters of";
    ThrowFault(fault, stage, fileName_);
  }
}

}  // namespace sw
