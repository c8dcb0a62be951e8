#include "pipeline/formats/picture_colour.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/icc_profile.h"
#include "pipeline/formats/jpeg_lib.h"
#include "pipeline/colour/colour_profile.h"

namespace sw {
namespace {

constexpr const char* kNoInk = "CMYK profile on a picture without CMYK colours";

// A CMYK JPEG is decoded again as ink.
std::string ConvertJpegInk(const std::string& fileName, const std::vector<std::uint8_t>& profile,
                           TBitmap32& picture) {
  std::vector<std::uint8_t> file;
  if (!ReadFileBytes(fileName, file)) return "file could not be read again";
  if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8) return kNoInk;
  jpeg::TInk ink;
  const jpeg::TFault fault = jpeg::DecodeInk(file.data(), file.size(), ink);
  if (fault.code == -3) return kNoInk;
  if (fault.Failed()) return "CMYK picture could not be decoded again: " + fault.text;
  return InkToSrgb(ink.bytes.data(), ink.bytes.size(), ink.width, ink.height, ink.inverted,
                   profile.data(), profile.size(), picture);
}

// Ink kept by the reader: its words are plain CMYK bytes; the picture gives the alpha, and
// what the reader printed over the ink is printed again over the converted colours.
std::string ConvertKeptInk(const TEmbeddedData& embedded, const std::vector<std::uint8_t>& profile,
                           TBitmap32& picture) {
  const TBitmap32& ink = embedded.ink;
  if (ink.Width() != picture.Width() || ink.Height() != picture.Height()) return kNoInk;
  TBitmap32 converted;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(ink.Bits());
  const std::size_t size = static_cast<std::size_t>(ink.Width()) * ink.Height() * 4;
  std::string problem = InkToSrgb(bytes, size, ink.Width(), ink.Height(), false, profile.data(),
                                  profile.size(), converted);
  if (!problem.empty()) return problem;
  TColor32* out = converted.Bits();
  const TColor32* in = picture.Bits();
  for (std::size_t i = 0; i < size / 4; ++i) out[i] = (out[i] & 0x00FFFFFFu) | (in[i] & 0xFF000000u);
  picture = std::move(converted);
  if (embedded.printOverInk) embedded.printOverInk(picture);
  return {};
}

// Where a JPEG's segments before its picture data end, when they run past the bytes read:
// the length to read; 0 when the bytes hold them all (or the stream is no longer readable).
std::size_t JpegHeadNeeds(const std::vector<std::uint8_t>& b) {
  std::size_t p = 2;
  while (p + 4 <= b.size()) {
    if (b[p] != 0xFF) return 0;
    const std::uint8_t marker = b[p + 1];
    if (marker == 0xFF) {
      ++p;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      p += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 0;
    p += 2 + ((std::size_t{b[p + 2]} << 8) | b[p + 3]);
  }
  return p + 4;
}

// The bytes a profile is looked for in: a JPEG keeps its profile in the segments before its
// picture data, so only they are read; other files are read whole.
bool ReadProfileBytes(const std::string& fileName, std::vector<std::uint8_t>& file) {
  std::size_t head = 64 * 1024;
  for (;;) {
    std::uint64_t size = 0;
    if (!ReadFileHead(fileName, file, head, &size)) return false;
    if (file.size() == size || head >= size) return true;
    if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8) return ReadFileBytes(fileName, file);
    const std::size_t needs = JpegHeadNeeds(file);
    if (needs <= file.size()) return true;
    head = std::max(needs, 2 * head);
  }
}

}  // namespace

TPictureProfile ReadPictureProfile(const std::string& fileName) {
  TPictureProfile result;
  try {
    std::vector<std::uint8_t> file;
    if (!ReadProfileBytes(fileName, file)) return result;
    TEmbeddedProfile found = FindEmbeddedProfile(file.data(), file.size());
    result.problem = std::move(found.problem);
    result.data = std::move(found.data);
    result.cmyk = !result.data.empty() && IsCmykProfile(result.data.data(), result.data.size());
  } catch (const std::exception& e) {
    result = {};
    result.problem = e.what();
  }
  return result;
}

void ApplyPictureProfile(const std::string& fileName, const TPictureProfile& profile,
                         const TEmbeddedData& embedded, TBitmap32& picture,
                         std::vector<std::string>& warnings) {
  std::string problem = profile.problem;
  try {
    const std::vector<std::uint8_t>& p = profile.data;
    if (problem.empty() && !p.empty()) {
      if (!profile.cmyk) {
        problem = ConvertToSrgb(picture, p.data(), p.size());
      } else if (!embedded.ink.Empty()) {
        problem = ConvertKeptInk(embedded, p, picture);
      } else {
        problem = ConvertJpegInk(fileName, p, picture);
      }
    }
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) {
    warnings.push_back("\"" + fileName + "\": colour profile ignored (" + problem + ")");
  }
}

}  // namespace sw
