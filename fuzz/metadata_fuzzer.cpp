#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "pipeline/formats/metadata.h"

// The metadata reader works on files: the input goes to a scratch file whose extension the
// first byte chooses (JPEG scan or TIFF structure), then through everything the program does
// with what was read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool tiff = (data[0] & 1) != 0;
  static const std::string base = "/tmp/shrinkwell-metadata-fuzz-" + std::to_string(getpid());
  const std::string file = base + (tiff ? ".tif" : ".jpg");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  sw::TimgData store;
  if (store.ReadMetadata(file)) {
    const auto tag = store.FindTag("Orientation");
    std::uint32_t value = 0;
    if (tag.found && store.TagNumber(tag, value)) store.WriteExifWord(1, tag.position);
    // The metadata choice rewrites EXIF, XMP and IPTC from what was read, as a job does.
    sw::FilterMetadata(store, static_cast<sw::MetadataKeep>((size >> 3) & 3), true);
    store.AdjustExifSize(7, 9);
    // The thumbnail paths rewrite the segment from offsets the input chose.
    if ((size & 2) != 0) store.RenewThumbnail(sw::TBitmap32(9, 7, 0xFF336699));
    store.FitBudget(size & 4 ? 0 : 1u << 20);
    std::vector<std::uint8_t> header;
    store.WriteExifHeader(header);
  }
  unlink(file.c_str());
  return 0;
}
