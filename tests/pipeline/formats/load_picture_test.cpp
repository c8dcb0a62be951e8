#include "pipeline/formats/load_picture.h"

#include <gtest/gtest.h>

#include "test_folder.h"
#include "../jpeg_fixtures.h"
#include "format_fixtures.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/metadata.h"

namespace sw {
namespace {

// A picture whose top-left corner is red, top-right green, bottom-left blue, rest grey.
TBitmap32 Corners(int width, int height) {
  TBitmap32 b(width, height, 0xFF808080);
  const int s = std::min(width, height) / 4;
  b.FillRectS(0, 0, s, s, 0xFFFF0000);
  b.FillRectS(width - s, 0, width, s, 0xFF00FF00);
  b.FillRectS(0, height - s, s, height, 0xFF0000FF);
  return b;
}

bool Near(TColor32 a, TColor32 b) {
  return std::abs(RedOf(a) - RedOf(b)) < 40 && std::abs(GreenOf(a) - GreenOf(b)) < 40 &&
         std::abs(BlueOf(a) - BlueOf(b)) < 40;
}

std::uint32_t Orientation(const TimgData& store) {
  std::uint32_t value = 0;
  store.TagNumber(store.FindTag("Orientation"), value);
  return value;
}

TEST(LoadPicture, TurnsUprightByOrientation) {
  // Where the red corner (the camera's top left) lands, by orientation; the kept orientation
  // is 1 for all of them, so that no viewer turns the written picture again.
  struct Case {
    std::uint16_t orientation;
    int width, height;
    int redX, redY;
  };
  const Case cases[] = {
      {1, 300, 200, 10, 10},
      {2, 300, 200, 290, 10},   // mirrored left to right
      {3, 300, 200, 290, 190},  // 180 degrees
      {4, 300, 200, 10, 190},   // mirrored top to bottom
      {5, 200, 300, 10, 10},    // mirrored along the main diagonal
      {6, 200, 300, 190, 10},   // clockwise: the top row becomes the right column
      {7, 200, 300, 190, 290},  // mirrored along the other diagonal
      {8, 200, 300, 10, 290},   // counter-clockwise: the top row becomes the left column
  };
  test::TempFolder folder;
  for (const bool internal : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " internal "
                                      << internal);
      test::ExifSpec spec;
      spec.orientation = c.orientation;
      const std::string file = folder.File("o.Jpeg");  // mixed-case extension
      test::WriteBytes(file, test::JpegWith({test::Segment(0xE1, test::ExifPayload(spec))},
                                            Corners(300, 200)));
      TBitmap32 picture;
      TimgData store;
      const LoadResult result = LoadPicture(file, internal, picture, store);
      EXPECT_TRUE(result.known);
      EXPECT_TRUE(result.hasExif);
      EXPECT_EQ(result.extension, ".JPEG");
      EXPECT_EQ(result.orientation, c.orientation);
      ASSERT_EQ(picture.Width(), c.width);
      ASSERT_EQ(picture.Height(), c.height);
      EXPECT_TRUE(Near(picture.Pixel(c.redX, c.redY), 0xFFFF0000));
      EXPECT_EQ(Orientation(store), 1u);
    }
  }
}

TEST(LoadPicture, EveryOrientationUprightWhenDecodedSmaller) {
  // A landscape picture stored as a camera stores it for each orientation: decoded at a
  // quarter for the hint (the library decoder) or at full size (the internal one), it comes
  // out upright, and the hint is asked with the upright size.
  const TBitmap32 upright = test::MarkerPicture(320, 192);
  test::TempFolder folder;
  const std::string file = folder.File("o.jpg");
  for (const bool internal : {false, true}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(testing::Message() << "orientation " << orientation << " internal "
                                      << internal);
      test::ExifSpec spec;
      spec.orientation = static_cast<std::uint16_t>(orientation);
      test::WriteBytes(file,
                       test::JpegWith({test::Segment(0xE1, test::ExifPayload(spec))},
                                      test::StoredWithOrientation(upright, orientation)));
      std::pair<int, int> asked{0, 0};
      LoadHint hint;
      hint.minimumSize = [&asked](int width, int height) {
        asked = {width, height};
        return std::pair{width / 4, height / 4};
      };
      TBitmap32 picture;
      TimgData store;
      const LoadResult result = LoadPicture(file, internal, picture, store, hint);
      EXPECT_EQ(result.width, 320);
      EXPECT_EQ(result.height, 192);
      if (!internal) EXPECT_EQ(asked, (std::pair{320, 192}));
      ASSERT_EQ(picture.Width(), internal ? 320 : 80);
      ASSERT_EQ(picture.Height(), internal ? 192 : 48);
      EXPECT_TRUE(test::ShowsQuadrants(picture, test::ShownWithOrientation(1), 40));
      EXPECT_EQ(Orientation(store), 1u);
    }
  }
}

TEST(LoadPicture, KeptOrientationBecomesOneInEveryForm) {
  // The written value must read as 1 whatever the tag's byte order and type: a SHORT written
  // as four bytes, or a LONG written as two, would leave another number in big-endian files.
  struct Case {
    bool bigEndian;
    std::uint16_t type;  // 1 BYTE, 3 SHORT, 4 LONG
  };
  const Case cases[] = {{false, 3}, {true, 3}, {false, 4}, {true, 4}, {false, 1}, {true, 1}};
  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.bigEndian ? "big" : "little") << "-endian, type "
                                    << c.type);
    test::TiffWriter w(c.bigEndian);
    w.Header(8);
    w.U16(1);
    if (c.type == 1) {
      // A BYTE value sits in the first of the four value bytes, in either byte order.
      w.U16(0x0112);
      w.U16(1);
      w.U32(1);
      w.U8(7);
      w.U8(0);
      w.U16(0);
    } else {
      w.Entry(0x0112, c.type, 1, 7);
    }
    w.U32(0);
    test::WriteBytes(folder.File("o.jpg"),
                     test::JpegWith({test::Segment(0xE1, test::ExifPayloadFromTiff(w.Data()))},
                                    Corners(30, 20)));
    TBitmap32 picture;
    TimgData store;
    const LoadResult result = LoadPicture(folder.File("o.jpg"), false, picture, store);
    EXPECT_EQ(result.orientation, 7);
    EXPECT_EQ(picture.Width(), 20);
    std::vector<std::uint8_t> encoded, written;
    WriteJpegStream(picture, encoded, 90);
    store.ComposeExifJpeg(encoded, written);
    test::WriteBytes(folder.File("written.jpg"), written);
    TimgData reread;
    ASSERT_TRUE(reread.ReadMetadata(folder.File("written.jpg")));
    EXPECT_EQ(Orientation(reread), 1u);
  }
}

TEST(LoadPicture, MetadataByType) {
  test::TempFolder folder;
  const std::string jpegWithComment = folder.File("c.jpg");
  test::WriteBytes(jpegWithComment,
                   test::JpegWith({test::Segment(0xFE, test::Text("hello"))}, Corners(40, 40)));
  const std::string bmp = folder.File("a.bmp");
  // A 2 x 1 24-bit BMP: a blue pixel, a red pixel, two bytes of row padding.
  test::Bytes bmpBytes = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  test::TiffWriter info(false);  // little-endian numbers
  for (std::uint32_t v : {40u, 2u, 1u}) info.U32(v);
  info.U16(1);
  info.U16(24);
  for (std::uint32_t v : {0u, 8u, 0u, 0u, 0u, 0u}) info.U32(v);
  test::Append(bmpBytes, info.Data());
  test::Append(bmpBytes, {255, 0, 0, 0, 0, 255, 0, 0});
  test::WriteBytes(bmp, bmpBytes);
  TBitmap32 picture;
  TimgData store;
  EXPECT_TRUE(LoadPicture(jpegWithComment, false, picture, store).hasExif);
  EXPECT_EQ(picture.Width(), 40);
  const auto bmpResult = LoadPicture(bmp, false, picture, store);
  EXPECT_TRUE(bmpResult.known);
  EXPECT_FALSE(bmpResult.hasExif);
  EXPECT_EQ(picture.Width(), 2);
  EXPECT_EQ(picture.Pixel(0, 0), 0xFF0000FFu);
}

TEST(LoadPicture, UnknownContentAndExtensionLeavesThePicture) {
  test::TempFolder folder;
  folder.Write("a.xyz", "GIF89b, nearly a picture");
  TBitmap32 picture(3, 3, 0xFF010203);
  TimgData store;
  const auto result = LoadPicture(folder.File("a.xyz"), false, picture, store);
  EXPECT_FALSE(result.known);
  EXPECT_EQ(result.extension, ".XYZ");
  EXPECT_EQ(picture, TBitmap32(3, 3, 0xFF010203));
}

TEST(LoadPicture, ContentChoosesTheReader) {
  // A JPEG named ".png" and ".bmp", and one without extension, load as JPEG with their EXIF
  // turning them upright; the extension is reported as it is.
  test::ExifSpec spec;
  spec.orientation = 6;
  const test::Bytes jpeg =
      test::JpegWith({test::Segment(0xE1, test::ExifPayload(spec))}, Corners(40, 20));
  test::TempFolder folder;
  for (const char* name : {"jpeg.png", "jpeg.BMP", "jpeg"}) {
    SCOPED_TRACE(name);
    test::WriteBytes(folder.File(name), jpeg);
    for (const bool internal : {false, true}) {
      TBitmap32 picture;
      TimgData store;
      const LoadResult result = LoadPicture(folder.File(name), internal, picture, store);
      EXPECT_TRUE(result.known);
      EXPECT_TRUE(result.hasExif);
      EXPECT_EQ(result.format, "JPEG");
      EXPECT_EQ(result.extension, UpperExtension(name));
      EXPECT_EQ(picture.Width(), 20);
      EXPECT_EQ(Orientation(store), 1u);
    }
  }
}

TEST(LoadPicture, WrongContentNamesTheFile) {
  // Content that no reader knows goes to the reader of the extension, which names the file.
  test::TempFolder folder;
  for (const char* name : {"not_a_picture.png", "not_a_picture.jpg", "not_a_picture.psd"}) {
    SCOPED_TRACE(name);
    folder.Write(name, "these bytes are no picture of any kind at all");
    TBitmap32 picture(2, 2, 0xFF010203);
    TimgData store;
    try {
      LoadPicture(folder.File(name), false, picture, store);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(UpperExtension("/a.b/c"), "");
  EXPECT_EQ(UpperExtension("x.PspImage"), ".PSPIMAGE");
}

}  // namespace
}  // namespace sw
