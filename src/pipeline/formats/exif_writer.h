#pragma once

// Writes a TIFF structure for an EXIF segment from tags whose values are already in the
// structure's byte order: IFD0, and the Exif and Interoperability IFDs linked from it when
// they hold tags. No GPS IFD and no thumbnail IFD: what this writes is what a filtered
// segment keeps. Values are laid out behind their IFD, each on an even offset, so nothing in
// the result points anywhere but into it.

#include <cstdint>
#include <vector>

namespace sw::exif {

struct TOutTag {
  std::uint16_t id = 0;
  int type = 0;
  std::uint32_t count = 0;
  std::vector<std::uint8_t> raw;  // count values of the type, in the structure's byte order
};

struct TOutIfds {
  std::vector<TOutTag> ifd0;
  std::vector<TOutTag> exif;
  std::vector<TOutTag> interop;
};

// The TIFF structure from its header on. Each IFD's tags are sorted by id and a repeated id
// keeps its first tag; tags whose raw bytes do not match type and count are left out, as are
// the link tags ExifOffset, GPSInfo and InteroperabilityOffset, which the writer sets itself.
std::vector<std::uint8_t> WriteTiff(bool bigEndian, TOutIfds ifds);

}  // namespace sw::exif
