#include <cstddef>
#include <cstdint>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/icc_profile.h"
#include "pipeline/colour/colour_profile.h"

// The profile path: the input is read as a picture file whose embedded profile is looked
// for, and as a profile itself, which then converts a small RGB and a small CMYK picture.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sw::TEmbeddedProfile found = sw::FindEmbeddedProfile(data, size);
  const std::uint8_t* profile = found.data.empty() ? data : found.data.data();
  const std::size_t profileSize = found.data.empty() ? size : found.data.size();
  sw::TBitmap32 picture(16, 16);
  for (int i = 0; i < 256; ++i) picture.Bits()[i] = 0x80000000u | static_cast<std::uint32_t>(i * 0x010307);
  sw::ConvertToSrgb(picture, profile, profileSize);
  std::uint8_t ink[16 * 4];
  for (int i = 0; i < 64; ++i) ink[i] = static_cast<std::uint8_t>(i * 17);
  sw::TBitmap32 inked;
  sw::InkToSrgb(ink, sizeof ink, 4, 4, (size & 1) != 0, profile, profileSize, inked);
  // Each input is new: keep the cache from growing the fuzzer's memory or hiding work.
  sw::ClearColourTransformCache();
  return 0;
}
