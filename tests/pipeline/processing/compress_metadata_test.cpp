// Kept metadata on its way from a loaded photo to the written file: damaged EXIF keeps what
// is sound, the thumbnail shows the written picture, and metadata yields to a size limit.

#include <gtest/gtest.h>

#include "../jpeg_fixtures.h"
#include "pipeline/formats/jpeg_lib.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/processing/compress.h"
#include "test_folder.h"

namespace sw {
namespace {

using test::Bytes;

// EXIF with IFD0 (Orientation, a Make whose value lies far outside the segment, a GPS IFD
// pointer outside it) linked to a thumbnail IFD whose JPEG data ends the segment.
Bytes ExifWithThumbnail(std::uint16_t orientation, const Bytes& thumbnail) {
  test::TiffWriter w(false);
  w.Header(8);
  w.U16(3);                                 // IFD0 at 8: 2 + 3 * 12 + 4 = 42 bytes
  w.Entry(0x010F, 2, 20, 0xFFFFFFF0);       // Make: damaged pointer
  w.Entry(0x0112, 3, 1, orientation);
  w.Entry(0x8825, 4, 1, 0x7FFFFF00);        // GPS IFD: damaged pointer
  w.U32(50);                                // the thumbnail IFD follows
  w.U16(3);                                 // IFD1 at 50: 42 bytes
  w.Entry(0x0103, 3, 1, 6);                 // JPEG compression
  w.Entry(0x0201, 4, 1, 92);                // its data right behind
  w.Entry(0x0202, 4, 1, static_cast<std::uint32_t>(thumbnail.size()));
  w.U32(0);
  Bytes tiff = w.Data();
  test::Append(tiff, thumbnail);
  return test::ExifPayloadFromTiff(tiff);
}

Bytes Encoded(const TBitmap32& picture, int quality = 80) {
  Bytes out;
  WriteJpegStream(picture, out, quality);
  return out;
}

// The thumbnail of a written file, decoded; empty when it has none.
TBitmap32 ThumbnailOf(const std::string& file) {
  TimgData store;
  TBitmap32 thumbnail;
  if (!store.ReadMetadata(file) || !store.HasThumbnail()) return thumbnail;
  std::uint32_t offset = 0, length = 0;
  for (const exif::TTag& tag : store.Tags()) {
    if (tag.ifd != exif::TIfdKind::kThumbnail) continue;
    TimgData::TTagEntry e;
    e.raw = tag.raw;
    e.type = tag.type;
    if (tag.id == 0x0201) store.TagNumber(e, offset);
    if (tag.id == 0x0202) store.TagNumber(e, length);
  }
  const Bytes& exif = store.ExifSegment();
  EXPECT_LE(8u + offset + length, exif.size());
  EXPECT_FALSE(jpeg::Decode(exif.data() + 8 + offset, length, thumbnail).Failed());
  return thumbnail;
}

bool Reddish(TColor32 c) { return RedOf(c) > 150 && BlueOf(c) < 100; }
bool Bluish(TColor32 c) { return BlueOf(c) > 150 && RedOf(c) < 100; }

// A photo stored sideways (orientation 6), its EXIF damaged in two pointers, with a comment
// and a thumbnail of the stored, sideways picture.
std::string SidewaysPhoto(test::TempFolder& folder) {
  const TBitmap32 stored = test::TwoBandPicture(200, 120);  // red band on top, as stored
  TBitmap32 small = test::TwoBandPicture(160, 96);
  const std::string file = folder.File("sideways.jpg");
  test::WriteBytes(file, test::JpegWith({test::Segment(0xE1, ExifWithThumbnail(6, Encoded(small))),
                                         test::Segment(0xFE, test::Text("kept comment"))},
                                        stored));
  return file;
}

TEST(CompressMetadata, DamagedPointersKeepOrientationAndComment) {
  test::TempFolder folder;
  TBitmap32 picture;
  TimgData store;
  const LoadResult loaded = LoadPicture(SidewaysPhoto(folder), false, picture, store);
  EXPECT_TRUE(loaded.hasExif);
  ASSERT_TRUE(store.HasExifSegment());
  EXPECT_TRUE(store.HasCommentSegment());
  EXPECT_FALSE(store.FindTag("Make").found);
  // Turned upright: the stored top band is now on the right.
  ASSERT_EQ(picture.Width(), 120);
  ASSERT_EQ(picture.Height(), 200);
  EXPECT_TRUE(Reddish(picture.Pixel(115, 100)));
  EXPECT_TRUE(Bluish(picture.Pixel(5, 100)));
  std::uint32_t orientation = 0;
  EXPECT_TRUE(store.TagNumber(store.FindTag("Orientation"), orientation));
  EXPECT_EQ(orientation, 1u);
}

TEST(CompressMetadata, ThumbnailShowsTheWrittenPicture) {
  test::TempFolder folder;
  for (const bool internal : {false, true}) {
    SCOPED_TRACE(internal ? "internal" : "libjpeg");
    TBitmap32 picture;
    TimgData store;
    const LoadResult loaded = LoadPicture(SidewaysPhoto(folder), internal, picture, store);
    CompressOptions options;
    options.internalJpeg = internal;
    const std::string out = folder.File("out.jpg");
    test::WriteBytes(out, CompressPicture(picture, store, loaded.hasExif, options).bytes);
    const TBitmap32 thumbnail = ThumbnailOf(out);
    // Upright like the written picture: portrait, the red band on the right.
    ASSERT_FALSE(thumbnail.Empty());
    EXPECT_EQ(thumbnail.Height(), kThumbnailSide);
    EXPECT_EQ(thumbnail.Width(), 96);
    EXPECT_TRUE(Reddish(thumbnail.Pixel(thumbnail.Width() - 3, 80)));
    EXPECT_TRUE(Bluish(thumbnail.Pixel(3, 80)));
    // The comment and the sound part of the EXIF data are still there.
    TimgData written;
    ASSERT_TRUE(written.ReadMetadata(out));
    EXPECT_EQ(written.CommentSegment(), test::StoredForm(test::Segment(0xFE, test::Text("kept comment"))));
    EXPECT_TRUE(written.FindTag("Orientation").found);
  }
}

TEST(CompressMetadata, ThumbnailGoesWhenMetadataWouldTakeAQuarterOfTheLimit) {
  test::TempFolder folder;
  // Noise: a thumbnail of it takes several kilobytes.
  const auto noise = [](int width, int height) {
    TBitmap32 noisy(width, height);
    std::uint32_t seed = 7;
    for (int i = 0; i < width * height; ++i) {
      seed = seed * 1664525 + 1013904223;
      noisy.Bits()[i] = 0xFF000000u | (seed >> 8);
    }
    return noisy;
  };
  const std::string source = folder.File("noisy.jpg");
  test::WriteBytes(source, test::JpegWith({test::Segment(0xE1, ExifWithThumbnail(1, Encoded(noise(160, 120), 90)))},
                                          noise(400, 300), 50));
  struct Case {
    int limitKB;
    bool thumbnailKept;
  };
  for (const Case c : {Case{400, true}, Case{20, false}}) {
    SCOPED_TRACE(c.limitKB);
    TBitmap32 picture;
    TimgData store;
    const LoadResult loaded = LoadPicture(source, false, picture, store);
    CompressOptions options;
    options.limit = {true, c.limitKB, 90};
    const std::string out = folder.File("out.jpg");
    const CompressResult result = CompressPicture(picture, store, loaded.hasExif, options);
    test::WriteBytes(out, result.bytes);
    EXPECT_EQ(ThumbnailOf(out).Empty(), !c.thumbnailKept);
    TimgData written;
    ASSERT_TRUE(written.ReadMetadata(out));
    EXPECT_EQ(result.metadataBytes, static_cast<std::int64_t>(written.KeptBytes()));
    if (!c.thumbnailKept) {
      EXPECT_LE(result.metadataBytes, c.limitKB * 1024 / 4);
    } else {
      EXPECT_GT(result.metadataBytes, 20 * 1024 / 4);  // the 20 KB case has something to drop
    }
  }
}

}  // namespace
}  // namespace sw
