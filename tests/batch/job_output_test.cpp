// What a job's file carries besides the picture (the metadata the choice lets out), and
// when "KeepFitting" writes the source itself.

#include <gtest/gtest.h>

#include <string>

#include <QGuiApplication>
#include <cstdlib>
#include <functional>

#include "../gui_application.h"
#include "../pipeline/colour_fixtures.h"
#include "../pipeline/jpeg_fixtures.h"
#include "../test_folder.h"
#include "batch/job.h"
#include "pipeline/formats/metadata.h"

namespace sw {
namespace {

using test::Bytes;

// Text needs a QGuiApplication; the plain suite has none of its own.
class JobOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }
};

// EXIF with Artist and a GPS IFD, and a comment.
Bytes SourceWithMetadata() {
  // The offsets are laid out by hand. The header takes 8 bytes, then come a 2-byte count, two
  // 12-byte entries and a 4-byte link: 8 + 2 + 24 + 4 = 38, the offset the GPSInfo entry holds.
  // Adding an entry here means changing that 38.
  test::TiffWriter w(false);
  w.Header(8);
  w.U16(2);
  // A value of four bytes or fewer stands in the entry itself, not at an offset: 0x006E6E41 in
  // little-endian order is 41 6E 6E 00, the name with its closing zero.
  w.Entry(0x013B, 2, 4, 0x006E6E41);  // Artist "Ann"
  w.Entry(0x8825, 4, 1, 38);          // GPSInfo
  w.U32(0);
  w.U16(1);
  w.Entry(0x0001, 2, 2, 'N');  // GPSLatitudeRef
  w.U32(0);
  return test::JpegWith({test::Segment(0xE1, test::ExifPayloadFromTiff(w.Data())),
                         test::Segment(0xFE, test::Text("a comment"))},
                        test::TwoBandPicture(40, 30));
}

TEST_F(JobOutput, TheMetadataChoiceReachesTheFile) {
  test::TempFolder folder;
  test::WriteBytes(folder.File("source.jpg"), SourceWithMetadata());
  struct Case {
    bool exif;
    MetadataKeep keep;
    bool hasExif, hasGps, hasComment;
  };
  // NoLocation loses the GPS directory alone, Author also loses the comment but keeps EXIF for the
  // Artist tag, and None leaves neither segment. The last row shows that exif off wins over All.
  const Case cases[] = {
      {true, MetadataKeep::All, true, true, true},
      {true, MetadataKeep::NoLocation, true, false, true},
      {true, MetadataKeep::Author, true, false, false},
      {true, MetadataKeep::None, false, false, false},
      {false, MetadataKeep::All, false, false, false},  // "Retain EXIF Data" off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(MetadataKeepName(c.keep)) + (c.exif ? "" : ", no EXIF"));
    JobSettings s;
    s.main.exif = c.exif;
    s.main.metadataKeep = c.keep;
    const JobResult result = RunJob(folder.File("source.jpg"), s);
    test::WriteBytes(folder.File("out.jpg"), result.bytes);
    TimgData written;
    // Reading is to succeed when either kind of metadata is there, so the rows without both expect
    // false, and the lookups below must then find nothing.
    EXPECT_EQ(written.ReadMetadata(folder.File("out.jpg")), c.hasExif || c.hasComment);
    EXPECT_EQ(written.HasExifSegment(), c.hasExif);
    EXPECT_EQ(written.FindTag("GPSLatitudeRef").found, c.hasGps);
    EXPECT_EQ(written.HasCommentSegment(), c.hasComment);
    // The length 4 is given because a plain C string would stop at the zero, which the raw tag
    // value includes.
    if (c.hasExif) EXPECT_EQ(written.FindTag("Artist").raw, test::Text(std::string("Ann\0", 4)));
  }
}

// EXIF with only an Orientation tag (and the Exif IFD with the size).
Bytes OrientationSegment(std::uint16_t orientation) {
  test::ExifSpec spec;
  spec.orientation = orientation;
  spec.width = 64;
  spec.height = 48;
  return test::Segment(0xE1, test::ExifPayload(spec));
}

Bytes SrgbProfile() {
  test::ProfileHandle srgb(cmsCreate_sRGBProfile());
  return test::SaveProfile(srgb.h);
}

// A file is kept byte for byte only when every condition holds; each case breaks one (or
// shows one that does not count), and a file that is not kept is encoded anew.
TEST_F(JobOutput, KeepFittingCopiesOnlyWhenEveryConditionHolds) {
  test::TempFolder folder;
  // Detailed enough to take a few kilobytes.
  TBitmap32 picture(64, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Hashing the position makes neighbouring pixels unrelated, which JPEG compresses poorly,
      // yet gives the same picture on each run. The products are unsigned, so they wrap instead of
      // overflowing.
      const auto h = static_cast<std::uint32_t>(x * 73856093u ^ y * 19349663u) * 0x5bd1e995u;
      picture.Pixel(x, y) = Color32(static_cast<std::uint8_t>(h >> 8),
                                    static_cast<std::uint8_t>(h >> 16),
                                    static_cast<std::uint8_t>(h >> 24));
    }
  }
  const auto jpegWith = [&](const std::vector<Bytes>& segments) {
    return test::JpegWith(segments, picture, 92);
  };
  std::vector<Bytes> adobe = test::IccSegments(test::AdobeRgbProfile());
  std::vector<Bytes> srgb = test::IccSegments(SrgbProfile());
  adobe.insert(adobe.begin(), OrientationSegment(1));
  srgb.insert(srgb.begin(), OrientationSegment(1));
  const Bytes plain = jpegWith({OrientationSegment(1), test::Segment(0xFE, test::Text("hi"))});
  // Cases below rest on this size: above 2048 bytes the file breaks the limit of 2 KB that one
  // case sets, and below 20000 it stays well within the 40 KB of the base settings.
  ASSERT_GT(plain.size(), 2048u);
  ASSERT_LT(plain.size(), 20000u);
  Bytes png;
  {
    // The profile describes sRGB, so the file format is what this source has against it.
    test::WritePngWithProfile(folder.File("p.png"), picture, SrgbProfile());
    png = test::ReadBytes(folder.File("p.png"));
  }
  using Change = std::function<void(JobSettings&)>;
  const Change none = [](JobSettings&) {};
  struct Case {
    const char* name;
    Bytes source;
    Change change;
    bool kept;
  };
  const Case cases[] = {
      {"every condition holds", plain, none, true},
      {"no orientation tag", jpegWith({}), none, true},
      {"a profile that describes sRGB", jpegWith(srgb), none, true},
      {"a resize box the picture already fits", plain,
       [](JobSettings& s) {
         // The box is larger than the picture on both sides, so nothing needs reducing. The check
         // for 64 by 48 further down shows that the picture is not enlarged either.
         s.main.resize = true;
         s.main.resizeWidth = 640;
         s.main.resizeHeight = 480;
       },
       true},
      {"KeepFitting off", plain, [](JobSettings& s) { s.main.keepFitting = false; }, false},
      {"larger than the limit", plain, [](JobSettings& s) { s.main.reduceToKB = 2; }, false},
      {"no size limit", plain, [](JobSettings& s) { s.main.reduce = false; }, false},
      {"a resize that changes the size", plain,
       [](JobSettings& s) {
         s.main.resize = true;
         s.main.resizeWidth = 32;
         s.main.resizeHeight = 32;
       },
       false},
      {"a frame", plain, [](JobSettings& s) { s.main.frame = true; }, false},
      {"text", plain, [](JobSettings& s) { s.main.text = true; }, false},
      {"sharpening", plain, [](JobSettings& s) { s.main.sharpen = 40; }, false},
      {"metadata not kept", plain, [](JobSettings& s) { s.main.exif = false; }, false},
      {"metadata filtered", plain,
       [](JobSettings& s) { s.main.metadataKeep = MetadataKeep::NoLocation; }, false},
      {"WebP output", plain, [](JobSettings& s) { s.main.format = OutputFormat::Webp; }, false},
      {"an Adobe RGB profile", jpegWith(adobe), none, false},
      {"turned by its orientation", jpegWith({OrientationSegment(6)}), none, false},
      {"mirrored by its orientation", jpegWith({OrientationSegment(2)}), none, false},
      {"CMYK", test::ReadBytes(std::string(SHRINKWELL_TEST_DATA) + "/jpeg/pil_sample_cmyk.jpg"),
       none, false},
      {"not a JPEG", png, none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder.File("source.jpg");
    test::WriteBytes(source, c.source);
    JobSettings s;
    // These values meet the conditions on the settings. The case's change must come after them, or
    // they would undo it, as with the row that turns keepFitting off.
    s.main.keepFitting = true;
    s.main.reduce = true;
    s.main.reduceToKB = 40;
    c.change(s);
    // Both kinds must decide alike, or the preview would show a result that the batch does not
    // write.
    for (const JobKind kind : {JobKind::Batch, JobKind::Preview}) {
      const JobResult result = RunJob(source, s, kind);
      // A source that failed to load might also report kept as false, and the rows that expect
      // false would then pass for the wrong reason.
      ASSERT_TRUE(result.loaded);
      EXPECT_EQ(result.kept, c.kept);
      // This checks both directions: a kept file equals the source, and one that is not kept must
      // differ from it.
      EXPECT_EQ(result.bytes == c.source, c.kept);
      EXPECT_EQ(result.quality == 0, c.kept);
      if (c.kept) {
        EXPECT_TRUE(result.fits);
        EXPECT_EQ(result.width, 64);
        EXPECT_EQ(result.height, 48);
        // A preview needs a picture to show even when the file's bytes are taken over as they are.
        if (kind == JobKind::Preview) EXPECT_EQ(result.shown.Width(), 64);
      }
    }
  }
}

}  // namespace
}  // namespace sw
