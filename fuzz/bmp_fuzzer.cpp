#include <cstddef>
#include <cstdint>

#include "pipeline/formats/bmp_reader.h"
#include "pipeline/error.h"

// Any input must end in a picture or an sw::Error; anything else is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sw::TBitmap32 picture;
  try {
    sw::ReadBmpMemory(data, size, "fuzz.bmp", picture);
  } catch (const sw::Error&) {
  }
  return 0;
}
