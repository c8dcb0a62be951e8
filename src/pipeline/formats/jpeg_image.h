#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/bitmap32.h"

namespace sw {

// The internal JPEG path: a 24-bit copy of a picture and its compressed form, encoded with
// libjpeg's defaults (baseline, standard Huffman tables, JFIF header, 4:2:0).
class TJPEGImage {
 public:
  int CompressionQuality = 90;

  // Takes a 24-bit copy (alpha dropped) and forgets earlier compressed data.
  void Assign(const TBitmap32& picture);
  // Encodes the copy at CompressionQuality; "No image to save" when nothing is assigned.
  void Compress();

  // Write the compressed data; "No image to save" when there is none.
  void SaveToFile(const std::string& fileName) const;
  void SaveToStream(std::vector<std::uint8_t>& stream) const;

  // Takes the file's compressed data; width and height come from its frame header.
  void LoadFromFile(const std::string& fileName);
  // Decodes the compressed data into target.
  void DecodeTo(TBitmap32& target) const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasData() const { return !data_.empty(); }
  const std::vector<std::uint8_t>& Data() const { return data_; }

 private:
  std::vector<std::uint8_t> bgr_;   // the assigned copy, rows top-down, 3 bytes a pixel
  std::vector<std::uint8_t> data_;  // the compressed file
  std::string fileName_;            // the file the data came from, for error texts
  int width_ = 0;
  int height_ = 0;
};

}  // namespace sw
