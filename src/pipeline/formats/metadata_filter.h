#pragma once

// What metadata a written file carries. The choice works on the metadata store after loading
// and before any writer composes a file from it, so every output format writes the same
// filtered segments.

#include <optional>
#include <string>
#include <string_view>

namespace sw {

class TimgData;

enum class MetadataKeep {
  All,         // everything the store keeps, as read
  NoLocation,  // without where the picture was taken and what identifies the camera or owner
  Author,      // only author, copyright, credit and caption
  None,        // no metadata at all
};

// The settings and command-line names: "all", "no-location", "author", "none".
std::string_view MetadataKeepName(MetadataKeep keep);
// The choice of a name, compared without regard to case and surrounding blanks; nothing for
// any other text.
std::optional<MetadataKeep> ParseMetadataKeep(std::string_view name);

// Applies the choice to a store that was just loaded and returns whether the file to write
// still has metadata (hasMetadata as the loader said, for All):
// - All: the store as read.
// - NoLocation: EXIF without the GPS IFD, the thumbnail IFD, the maker note, the owner's
//   name and the serial numbers of body and lens (EXIF's own and those of DNG and Adobe
//   Camera Raw), laid out anew; XMP without GPS and latitude/longitude properties of any
//   schema, serial numbers and owner names of any schema, the place names of the photoshop
//   and IPTC schemas and xmp:Thumbnails; IPTC without the place datasets (content location,
//   city, sub-location, province/state, country) and without the Photoshop resources that
//   hold thumbnails or copies of EXIF and XMP. The comment stays.
// - Author: EXIF with Artist and Copyright only (beside resolution and YCbCrPositioning,
//   which a valid file needs), none when the source has neither; a new XMP packet with
//   dc:creator and dc:rights only; IPTC with By-line, Credit, Copyright Notice and
//   Caption/Abstract only. No comment.
// - None: nothing.
// For every choice but All, a JFIF header loses its thumbnail, an XMP packet that cannot be
// edited safely goes whole, and so does an IPTC segment that does not walk. Never throws
// on damaged data.
bool FilterMetadata(TimgData& store, MetadataKeep keep, bool hasMetadata);

}  // namespace sw
