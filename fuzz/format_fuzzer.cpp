// One target per row of the picture format table: SHRINKWELL_FUZZ_FORMAT names the row by
// its fuzz target, so a new format is fuzzed through exactly the reader that loading uses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/error.h"
#include "pipeline/formats/format_table.h"
#include "pipeline/formats/heif_child.h"

namespace {

const sw::TPictureFormat& Format() {
  static const sw::TPictureFormat* format = sw::FormatByFuzzTarget(SHRINKWELL_FUZZ_FORMAT);
  if (format == nullptr) {
    std::fprintf(stderr, "no picture format has the fuzz target %s\n", SHRINKWELL_FUZZ_FORMAT);
    std::abort();
  }
  return *format;
}

}  // namespace

// Any input must end in a picture or an sw::Error; anything else is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // HEIF and AVIF are decoded here, not in the decoder's own process as in the program: the
  // code that process runs is what is fuzzed, with coverage, and a fault in libheif is a
  // finding here rather than a failed file.
  static const bool inProcess = (sw::SetHeifDecoding(sw::THeifDecoding::kInProcess), true);
  (void)inProcess;
  const sw::TPictureFormat& format = Format();
  sw::FormatByContent(data, size);
  sw::TBitmap32 picture;
  sw::TEmbeddedData embedded;
  embedded.wantInk = true;  // as for a file with a CMYK profile: the ink is kept too
  try {
    format.readMemory(data, size, "fuzz." SHRINKWELL_FUZZ_FORMAT, picture, &embedded);
    if (embedded.printOverInk) embedded.printOverInk(picture);
  } catch (const sw::Error&) {
  }
  return 0;
}
