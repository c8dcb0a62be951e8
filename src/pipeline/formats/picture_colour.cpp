#include "pipeline/formats/picture_colour.h"

#include <cstdint>
#include <exception>

#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/icc_profile.h"
#include "pipeline/formats/jpeg_lib.h"
#include "pipeline/colour/colour_profile.h"

namespace sw {
namespace {

// CMYK pictures come from JPEG files here; other CMYK readers keep their plain conversion.
std::string ConvertInk(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& profile,
                       TBitmap32& picture) {
  if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8) {
    return "CMYK profile on a picture that is not a CMYK JPEG";
  }
  jpeg::TInk ink;
  const jpeg::TFault fault = jpeg::DecodeInk(file.data(), file.size(), ink);
  if (fault.code == -3) return "CMYK profile on a picture without CMYK colours";
  if (fault.Failed()) return "CMYK picture could not be decoded again: " + fault.text;
  return InkToSrgb(ink.bytes.data(), ink.bytes.size(), ink.width, ink.height, ink.inverted,
                   profile.data(), profile.size(), picture);
}

}  // namespace

void ApplyEmbeddedProfile(const std::string& fileName, TBitmap32& picture,
                          std::vector<std::string>& warnings) {
  std::string problem;
  try {
    std::vector<std::uint8_t> file;
    if (!ReadFileBytes(fileName, file)) return;  // the reader has already said so
    const TEmbeddedProfile profile = FindEmbeddedProfile(file.data(), file.size());
    problem = profile.problem;
    if (problem.empty() && !profile.data.empty()) {
      const std::vector<std::uint8_t>& p = profile.data;
      problem = IsCmykProfile(p.data(), p.size()) ? ConvertInk(file, p, picture)
                                                  : ConvertToSrgb(picture, p.data(), p.size());
    }
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) {
    warnings.push_back("\"" + fileName + "\": colour profile ignored (" + problem + ")");
  }
}

}  // namespace sw
