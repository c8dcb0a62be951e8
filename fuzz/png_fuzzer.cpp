#include <cstddef>
#include <cstdint>

#include "pipeline/error.h"
#include "pipeline/formats/png_reader.h"

// Any input must end in a picture or an sw::Error; anything else is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sw::TBitmap32 picture;
  try {
    sw::ReadPngMemory(data, size, "fuzz.png", picture);
  } catch (const sw::Error&) {
  }
  return 0;
}
