#include "pipeline/formats/metadata_filter.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "pipeline/formats/exif_writer.h"
#include "pipeline/formats/iptc_edit.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/xmp_edit.h"

namespace sw {
namespace {

constexpr std::string_view kNames[] = {"all", "no-location", "author", "none"};

constexpr std::uint8_t kExifId[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kTiffStart = 2 + sizeof kExifId;
constexpr std::string_view kXmpId{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kJfifId{"JFIF\0", 5};

constexpr std::uint16_t kArtist = 0x013B;
constexpr std::uint16_t kCopyright = 0x8298;
constexpr std::uint16_t kXResolution = 0x011A;
constexpr std::uint16_t kYResolution = 0x011B;
constexpr std::uint16_t kResolutionUnit = 0x0128;
constexpr std::uint16_t kYCbCrPositioning = 0x0213;
constexpr int kShort = 3;
constexpr int kRational = 5;

// EXIF tags that tell who owns the camera or which camera and lens took the picture.
bool IsIdentifying(std::uint16_t id) {
  switch (id) {
    case 0xA430:  // CameraOwnerName
    case 0xA431:  // BodySerialNumber
    case 0xA435:  // LensSerialNumber
    case 0xC62F:  // CameraSerialNumber (DNG)
    case 0xFDE8:  // OwnerName (Adobe Camera Raw)
    case 0xFDE9:  // SerialNumber (Adobe Camera Raw)
    // The maker note: every maker keeps the body's serial number there (and often the
    // lens's and the owner's), in a layout only the maker knows.
    case 0x927C:
      return true;
    default:
      return false;
  }
}

// Tags that point at data elsewhere in the file (meaningless once the segment is laid out
// anew), and copies of other metadata blocks that would carry what the filter removes.
bool PointsOrCopies(const exif::TTag& tag) {
  if (tag.type == 13) return true;  // an IFD offset
  switch (tag.id) {
    case 0x0111:  // StripOffsets
    case 0x0117:  // StripByteCounts
    case 0x0144:  // TileOffsets
    case 0x0145:  // TileByteCounts
    case 0x014A:  // SubIFDs
    case 0x0201:  // JPEGInterchangeFormat
    case 0x0202:  // JPEGInterchangeFormatLength
    case 0x02BC:  // XMP packet
    case 0x83BB:  // IPTC records
    case 0x8649:  // Photoshop resources
    case 0xC634:  // DNGPrivateData
    case 0xEA1D:  // OffsetSchema (an offset correction for the maker note)
      return true;
    default:
      return false;
  }
}

// XMP properties that say where the picture was taken, who owns the camera, which camera
// and lens took it, or that carry a small copy of the picture. Names of location and serial
// numbers are matched in every namespace, so that vendors' own schemas (drones, phones) are
// covered too.
bool IsPrivateXmp(std::string_view uri, std::string_view local) {
  std::string lower(local);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.starts_with("gps") || lower.find("latitude") != std::string::npos ||
      lower.find("longitude") != std::string::npos || lower.ends_with("serialnumber") ||
      lower == "ownername" || lower == "cameraownername") {
    return true;
  }
  if (uri == "http://ns.adobe.com/photoshop/1.0/") {
    return local == "City" || local == "State" || local == "Country";
  }
  if (uri == "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/") {
    return local == "Location" || local == "CountryCode";
  }
  if (uri == "http://iptc.org/std/Iptc4xmpExt/2008-02-29/") {
    return local == "LocationCreated" || local == "LocationShown";
  }
  if (uri == "http://ns.adobe.com/xap/1.0/") return local == "Thumbnails";
  return false;
}

constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";

bool IsIptcBookkeeping(iptc::TDatasetId id) {
  // Envelope record version and character set, application record version.
  return (id.record == 1 && (id.dataset == 0 || id.dataset == 90)) ||
         (id.record == 2 && id.dataset == 0);
}

// IPTC datasets of the place: content location code and name, city, sub-location,
// province or state, country code and name.
bool IsIptcLocation(iptc::TDatasetId id) {
  if (id.record != 2) return false;
  switch (id.dataset) {
    case 26:
    case 27:
    case 90:
    case 92:
    case 95:
    case 100:
    case 101:
      return true;
    default:
      return false;
  }
}

// By-line, credit, copyright notice, caption/abstract.
bool IsIptcAuthorship(iptc::TDatasetId id) {
  return id.record == 2 &&
         (id.dataset == 80 || id.dataset == 110 || id.dataset == 116 || id.dataset == 120);
}

// Image resources that carry pictures or copies of EXIF and XMP: the thumbnails (0x0409,
// 0x040C), EXIF data (0x0422, 0x0423) and XMP (0x0424).
bool IsCopyResource(std::uint16_t id) {
  return id == 0x0409 || id == 0x040C || id == 0x0422 || id == 0x0423 || id == 0x0424;
}

std::vector<std::uint8_t> Number(std::uint32_t value, int bytes, bool bigEndian) {
  std::vector<std::uint8_t> raw;
  for (int i = 0; i < bytes; ++i) {
    raw.push_back(static_cast<std::uint8_t>(value >> (8 * (bigEndian ? bytes - 1 - i : i))));
  }
  return raw;
}

exif::TOutTag OutTag(const exif::TTag& tag) {
  return {tag.id, tag.type, tag.count, tag.raw};
}

}  // namespace

std::string_view MetadataKeepName(MetadataKeep keep) {
  return kNames[static_cast<int>(keep)];
}

std::optional<MetadataKeep> ParseMetadataKeep(std::string_view name) {
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
    name.remove_prefix(1);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
    name.remove_suffix(1);
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (std::equal(
            name.begin(), name.end(), kNames[i].begin(), kNames[i].end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
      return static_cast<MetadataKeep>(i);
    }
  }
  return std::nullopt;
}

bool FilterMetadata(TimgData& store, MetadataKeep keep, bool hasMetadata) {
  if (keep == MetadataKeep::All) return hasMetadata;
  store.Filter(keep);
  return hasMetadata && store.HasWritableSegments();
}

void TimgData::Filter(MetadataKeep keep) {
  if (keep == MetadataKeep::All) return;
  if (keep == MetadataKeep::None) {
    Clear();
    return;
  }
  FilterExif(keep);
  FilterXmp(keep);
  FilterIptc(keep);
  FilterHeader();
  if (keep == MetadataKeep::Author) comment_.clear();
}

void TimgData::FilterExif(MetadataKeep keep) {
  // Tags of a TIFF source are never written; only the segment counts.
  if (!HasExifSegment()) {
    exif_info_ = exif::TExifInfo{};
    return;
  }
  const bool big = BigEndian();
  exif::TOutIfds ifds;
  if (keep == MetadataKeep::NoLocation) {
    // GPS and thumbnail IFDs stay behind; so do the identifying tags.
    for (const exif::TTag& tag : exif_info_.tags) {
      if (IsIdentifying(tag.id) || PointsOrCopies(tag)) continue;
      if (tag.ifd == exif::TIfdKind::kIfd0) ifds.ifd0.push_back(OutTag(tag));
      if (tag.ifd == exif::TIfdKind::kExif) ifds.exif.push_back(OutTag(tag));
      if (tag.ifd == exif::TIfdKind::kInterop) ifds.interop.push_back(OutTag(tag));
    }
  } else {
    // Artist and Copyright, and what a valid JPEG's IFD0 needs beside them: resolution and
    // YCbCrPositioning (the written picture's chroma samples are centred).
    const auto ifd0Tag = [&](std::uint16_t id) -> const exif::TTag* {
      for (const exif::TTag& tag : exif_info_.tags) {
        if (tag.ifd == exif::TIfdKind::kIfd0 && tag.id == id) return &tag;
      }
      return nullptr;
    };
    const exif::TTag* artist = ifd0Tag(kArtist);
    const exif::TTag* copyright = ifd0Tag(kCopyright);
    if (artist == nullptr && copyright == nullptr) {
      exif_.clear();
      exif_info_ = exif::TExifInfo{};
      return;
    }
    for (std::uint16_t id : {kXResolution, kYResolution}) {
      const exif::TTag* source = ifd0Tag(id);
      if (source != nullptr && source->type == kRational && source->count == 1) {
        ifds.ifd0.push_back(OutTag(*source));
      } else {
        std::vector<std::uint8_t> raw = Number(72, 4, big);
        const std::vector<std::uint8_t> one = Number(1, 4, big);
        raw.insert(raw.end(), one.begin(), one.end());
        ifds.ifd0.push_back({id, kRational, 1, raw});
      }
    }
    const exif::TTag* unit = ifd0Tag(kResolutionUnit);
    std::uint32_t unitValue = 0;
    TTagEntry unitEntry;
    if (unit != nullptr) {
      unitEntry.raw = unit->raw;
      unitEntry.type = unit->type;
    }
    if (unit == nullptr || unit->count != 1 || !TagNumber(unitEntry, unitValue) || unitValue < 1 ||
        unitValue > 3) {
      unitValue = 2;  // inches
    }
    ifds.ifd0.push_back({kResolutionUnit, kShort, 1, Number(unitValue, 2, big)});
    ifds.ifd0.push_back({kYCbCrPositioning, kShort, 1, Number(1, 2, big)});
    if (artist != nullptr) ifds.ifd0.push_back(OutTag(*artist));
    if (copyright != nullptr) ifds.ifd0.push_back(OutTag(*copyright));
  }
  const std::vector<std::uint8_t> tiff = exif::WriteTiff(big, std::move(ifds));
  exif_.clear();
  exif_info_ = exif::TExifInfo{};
  if (kTiffStart + tiff.size() > 0xFFFF) return;
  std::vector<std::uint8_t> segment = {0, 0};
  segment.insert(segment.end(), std::begin(kExifId), std::end(kExifId));
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  const exif::TMemorySource source(segment.data(), segment.size());
  if (!exif::ParseTiff(source, kTiffStart, true, exif_info_)) return;
  exif_ = std::move(segment);
  SetExifLength();
}

void TimgData::FilterXmp(MetadataKeep keep) {
  if (!HasXmpSegment()) return;
  const std::string_view packet(reinterpret_cast<const char*>(xmp_.data()) + 2 + kXmpId.size(),
                                xmp_.size() - 2 - kXmpId.size());
  std::optional<std::string> edited;
  if (keep == MetadataKeep::NoLocation) {
    edited = xmp::RemoveProperties(packet, IsPrivateXmp);
  } else {
    edited = xmp::PacketWithOnly(packet, {{kDublinCore, "creator"}, {kDublinCore, "rights"}});
  }
  // A packet that cannot be edited safely goes whole.
  if (!edited || edited->empty() || 2 + kXmpId.size() + edited->size() > 0xFFFF) {
    xmp_.clear();
    return;
  }
  const std::size_t size = 2 + kXmpId.size() + edited->size();
  std::vector<std::uint8_t> segment = {static_cast<std::uint8_t>(size >> 8),
                                       static_cast<std::uint8_t>(size)};
  segment.insert(segment.end(), kXmpId.begin(), kXmpId.end());
  segment.insert(segment.end(), edited->begin(), edited->end());
  xmp_ = std::move(segment);
}

void TimgData::FilterIptc(MetadataKeep keep) {
  if (!HasIptcSegment()) return;
  iptc::TIptcFilter filter;
  filter.isBookkeeping = IsIptcBookkeeping;
  if (keep == MetadataKeep::NoLocation) {
    filter.keepResource = [](std::uint16_t id) { return !IsCopyResource(id); };
    filter.keepDataset = [](iptc::TDatasetId id) { return !IsIptcLocation(id); };
  } else {
    filter.keepResource = [](std::uint16_t id) { return id == iptc::kIptcResource; };
    filter.keepDataset = [](iptc::TDatasetId id) {
      return IsIptcBookkeeping(id) || IsIptcAuthorship(id);
    };
  }
  std::optional<std::vector<std::uint8_t>> filtered = iptc::FilterSegment(iptc_, filter);
  if (filtered) {
    iptc_ = std::move(*filtered);
  } else {
    iptc_.clear();  // a segment that cannot be walked goes whole
  }
}

void TimgData::FilterHeader() {
  // A JFIF header stays without its thumbnail (and an APP0 of another kind, such as a JFXX
  // thumbnail, not at all): length, "JFIF\0", version, unit, densities, thumbnail size 0 x 0.
  constexpr std::size_t kPlainLength = 16;
  const bool plain = header_.size() >= kPlainLength &&
                     std::equal(kJfifId.begin(), kJfifId.end(), header_.begin() + 2);
  if (!plain) {
    header_.clear();
    return;
  }
  header_.resize(kPlainLength);
  header_[0] = 0;
  header_[1] = kPlainLength;
  header_[14] = 0;
  header_[15] = 0;
}

}  // namespace sw
