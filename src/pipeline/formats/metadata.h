#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/exif_parser.h"
#include "pipeline/formats/metadata_filter.h"

namespace sw {

class TJPEGImage;

// The metadata store: the EXIF (APP1), XMP (APP1), IPTC (APP13), comment (COM) and JFIF
// header (APP0) segments of the last JPEG file read, and the EXIF tags of a JPEG or TIFF file
// or of the EXIF block a WebP or HEIF reader hands over. A kept segment holds its two length
// bytes and its payload, as they stood in the file; tag positions count from the first length
// byte of the EXIF segment.
class TimgData {
 public:
  struct TTagEntry {
    std::string name;
    std::vector<std::uint8_t> raw;
    std::size_t position = 0;
    bool found = false;
    int type = 0;
    std::uint16_t id = 0;
    std::uint32_t count = 0;
  };

  // Resets the store and reads the file's metadata; true when an EXIF, XMP, IPTC or comment
  // segment was kept (JPEG) or EXIF tags were found (TIFF, NEF). Never throws.
  bool ReadMetadata(const std::string& fileName);

  // Keeps an EXIF block that a reader found in its container (WebP, HEIF), given from its
  // TIFF header on, as the EXIF segment; true when it parses. Does nothing when an EXIF
  // segment is kept already or the block does not fit one segment.
  bool KeepExif(const std::vector<std::uint8_t>& tiff);

  // The first tag of that name, compared without regard to case; found false when none.
  TTagEntry FindTag(const std::string& name) const;
  // The first value of a BYTE, SHORT or LONG tag in the store's byte order.
  bool TagNumber(const TTagEntry& tag, std::uint32_t& value) const;

  // Overwrites two bytes of the kept EXIF segment in the store's byte order. Positions
  // outside the segment's TIFF data are ignored.
  void WriteExifWord(std::uint16_t value, std::size_t position);
  // Overwrites the first value of a BYTE, SHORT or LONG tag in its own width (a SHORT
  // written as a LONG would put the number in the wrong half in big-endian files). Other
  // types and tags outside the kept segment are left alone.
  void SetTagNumber(const TTagEntry& tag, std::uint32_t value);
  // Writes the new size into the EXIF width and height tags (in their own type). Nothing
  // happens without a kept EXIF segment or when a stored width or height is 0.
  void AdjustExifSize(int newHeight, int newWidth);

  // Replaces the EXIF thumbnail by one made from picture (at most kThumbnailSide on its
  // longer side, as cameras make them), so that it never shows an old orientation or crop;
  // drops it when the new one would not fit the segment. Nothing happens without a JPEG
  // thumbnail.
  void RenewThumbnail(const TBitmap32& picture);
  // Removes the thumbnail: IFD0 no longer links to it, and its data goes when it ends the
  // segment (as it does in camera files and after RenewThumbnail).
  void DropThumbnail();
  bool HasThumbnail() const;
  // Bytes the kept EXIF, XMP, IPTC and comment segments add to a written file.
  std::size_t KeptBytes() const;
  // Drops the thumbnail when the kept segments take more than maxBytes; returns KeptBytes().
  std::size_t FitBudget(std::size_t maxBytes);

  // Keeps what the choice lets out (metadata_filter): All leaves the store as it is; None
  // empties it; NoLocation and Author rewrite the EXIF, XMP and IPTC segments (see
  // FilterMetadata). Runs after loading and before any thumbnail or size is written.
  void Filter(MetadataKeep keep);
  // True when a writer would put an EXIF, XMP, IPTC or comment segment into the file.
  bool HasWritableSegments() const {
    return HasExifSegment() || HasXmpSegment() || HasIptcSegment() || HasCommentSegment();
  }

  // Appends start-of-image and the kept segments: EXIF, else APP0, else a fixed JFIF header;
  // then XMP, IPTC and comment.
  void WriteExifHeader(std::vector<std::uint8_t>& out) const;

  // out := the kept segments (as WriteExifHeader), then jpeg from its first table segment on.
  void ComposeExifJpeg(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& out) const;

  // Creates the file: the kept segments, then the picture encoded at quality from its first
  // table segment on. The file is created first, so a failed encoding leaves the header.
  void WriteExifJpeg(const TBitmap32& picture, int quality, bool adjustSize,
                     const std::string& fileName);
  // As above, with the compressed data of jpeg.
  void WriteExifJpeg(const TJPEGImage& jpeg, const std::string& fileName, bool adjustSize);

  // The kept EXIF block from its TIFF header on, and the kept XMP packet, as WebP and HEIF
  // containers carry them; empty when none is kept.
  std::vector<std::uint8_t> ExifBlock() const;
  std::vector<std::uint8_t> XmpPacket() const;

  bool HasExifSegment() const { return !exif_.empty(); }
  bool HasIptcSegment() const { return !iptc_.empty(); }
  bool HasCommentSegment() const { return !comment_.empty(); }
  bool HasHeaderSegment() const { return !header_.empty(); }
  bool HasXmpSegment() const { return !xmp_.empty(); }
  const std::vector<std::uint8_t>& ExifSegment() const { return exif_; }
  const std::vector<std::uint8_t>& IptcSegment() const { return iptc_; }
  const std::vector<std::uint8_t>& CommentSegment() const { return comment_; }
  const std::vector<std::uint8_t>& HeaderSegment() const { return header_; }
  const std::vector<std::uint8_t>& XmpSegment() const { return xmp_; }

  bool BigEndian() const { return exif_info_.bigEndian; }
  int StoredWidth() const { return static_cast<int>(exif_info_.width); }
  int StoredHeight() const { return static_cast<int>(exif_info_.height); }
  const std::vector<exif::TTag>& Tags() const { return exif_info_.tags; }

 private:
  void Clear();
  bool ScanJpeg(const std::string& fileName);
  bool KeepSegment(std::uint8_t marker, std::vector<std::uint8_t> data, int index);
  bool ReadTiff(const std::string& fileName);
  void WriteNumber(std::uint32_t value, std::size_t position, int bytes);
  const exif::TTag* ThumbnailTag(std::uint16_t id) const;
  void SetExifLength();
  void FilterExif(MetadataKeep keep);
  void FilterXmp(MetadataKeep keep);
  void FilterIptc(MetadataKeep keep);
  void FilterHeader();

  std::vector<std::uint8_t> exif_;
  std::vector<std::uint8_t> iptc_;
  std::vector<std::uint8_t> comment_;
  std::vector<std::uint8_t> header_;
  std::vector<std::uint8_t> xmp_;
  exif::TExifInfo exif_info_;
};

// Longer side of a renewed EXIF thumbnail.
constexpr int kThumbnailSide = 160;

// Where the picture data of an encoded JPEG begins: behind SOI and at most one each of a
// leading APP0, APP1, APP13 and COM segment, in that order.
std::size_t PictureDataStart(const std::vector<std::uint8_t>& encoded);

}  // namespace sw
