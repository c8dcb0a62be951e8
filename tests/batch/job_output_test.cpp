// What a job's file carries besides the picture: the metadata the choice lets out.

#include <gtest/gtest.h>

#include <string>

#include "../pipeline/jpeg_fixtures.h"
#include "../test_folder.h"
#include "batch/job.h"
#include "pipeline/formats/metadata.h"

namespace sw {
namespace {

using test::Bytes;

// EXIF with Artist and a GPS IFD, and a comment.
Bytes SourceWithMetadata() {
  test::TiffWriter w(false);
  w.Header(8);
  w.U16(2);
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

TEST(JobOutput, TheMetadataChoiceReachesTheFile) {
  test::TempFolder folder;
  test::WriteBytes(folder.File("source.jpg"), SourceWithMetadata());
  struct Case {
    bool exif;
    MetadataKeep keep;
    bool hasExif, hasGps, hasComment;
  };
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
    test::WriteBytes(folder.File("out.jpg"), result.jpeg);
    TimgData written;
    EXPECT_EQ(written.ReadMetadata(folder.File("out.jpg")), c.hasExif || c.hasComment);
    EXPECT_EQ(written.HasExifSegment(), c.hasExif);
    EXPECT_EQ(written.FindTag("GPSLatitudeRef").found, c.hasGps);
    EXPECT_EQ(written.HasCommentSegment(), c.hasComment);
    if (c.hasExif) EXPECT_EQ(written.FindTag("Artist").raw, test::Text(std::string("Ann\0", 4)));
  }
}

}  // namespace
}  // namespace sw
