#include <cstddef>
#include <cstdint>

#include "pipeline/formats/jpeg_lib.h"

// Any input must decode or report a fault; a crash, hang or leak is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sw::TBitmap32 picture;
  sw::jpeg::Decode(data, size, picture);
  return 0;
}
