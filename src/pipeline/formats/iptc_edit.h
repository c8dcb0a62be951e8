#pragma once

// Edits of a JPEG APP13 segment: "Photoshop 3.0", then image resource blocks ("8BIM", an
// id, a padded Pascal name, a length and padded data), one of which (0x0404) holds the IPTC
// records as datasets (0x1C, record, dataset, a length, data). Both layers are walked with
// every length checked; a segment that does not walk to its end gives no result, and the
// caller drops it.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sw::iptc {

struct TDatasetId {
  std::uint8_t record = 0;
  std::uint8_t dataset = 0;
};

// Which image resources and which IPTC datasets stay.
struct TIptcFilter {
  std::function<bool(std::uint16_t resource)> keepResource;
  std::function<bool(TDatasetId)> keepDataset;
  // IPTC records that keep only datasets of these records (the version and character set of
  // the envelope) say nothing; such a resource goes.
  std::function<bool(TDatasetId)> isBookkeeping;
};

// The segment (two length bytes, then the payload) with the resources and datasets the
// filter keeps, in their order; an empty vector when nothing is left, nothing when the
// segment cannot be walked. The IPTC digest (0x0425) goes whenever a dataset went, since it
// would no longer match.
std::optional<std::vector<std::uint8_t>> FilterSegment(const std::vector<std::uint8_t>& segment,
                                                       const TIptcFilter& filter);

// The resource id that holds IPTC records, and the one that holds their MD5 digest.
constexpr std::uint16_t kIptcResource = 0x0404;
constexpr std::uint16_t kIptcDigest = 0x0425;

}  // namespace sw::iptc
