#include "pipeline/formats/heif_reader.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include "../jpeg_fixtures.h"
#include "format_fixtures.h"
#include "base/error.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "test_folder.h"

namespace sw {
namespace {

const std::string kDir = std::string(SHRINKWELL_TEST_DATA) + "/heif/";

struct Encoded {
  test::Bytes bytes;
  std::string error;  // why there are no bytes
};

extern "C" heif_error AppendBytes(heif_context*, const void* data, size_t size, void* out) {
  auto* bytes = static_cast<test::Bytes*>(out);
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes->insert(bytes->end(), p, p + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Encodes picture as HEIC or AVIF with libheif's own encoders (x265, aom), which write the
// orientation as the container's rotation and mirroring boxes, and attaches exif (a TIFF
// structure) when it is not empty.
Encoded Encode(heif_compression_format codec, const TBitmap32& picture, int orientation,
               const test::Bytes& exif = {}) {
  Encoded result;
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_error error = heif_context_get_encoder_for_format(context, codec, &encoder);
  if (error.code != heif_error_Ok) {
    heif_context_free(context);
    return {{}, error.message};
  }
  heif_encoder_set_lossy_quality(encoder, 90);
  heif_encoder_set_parameter_integer(encoder, "speed", 9);  // aom only; x265 ignores it
  heif_image* image = nullptr;
  heif_image_create(picture.Width(), picture.Height(), heif_colorspace_RGB,
                    heif_chroma_interleaved_RGBA, &image);
  heif_image_add_plane(image, heif_channel_interleaved, picture.Width(), picture.Height(), 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const TColor32 c = picture.Pixel(x, y);
      std::uint8_t* p = plane + y * stride + x * 4;
      p[0] = RedOf(c);
      p[1] = GreenOf(c);
      p[2] = BlueOf(c);
      p[3] = AlphaOf(c);
    }
  }
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(orientation);
  options->save_alpha_channel = 1;
  heif_image_handle* handle = nullptr;
  error = heif_context_encode_image(context, image, encoder, options, &handle);
  if (error.code == heif_error_Ok && !exif.empty()) {
    error = heif_context_add_exif_metadata(context, handle, exif.data(),
                                           static_cast<int>(exif.size()));
  }
  if (error.code == heif_error_Ok) {
    heif_writer writer{1, AppendBytes};
    error = heif_context_write(context, &writer, &result.bytes);
  }
  if (error.code != heif_error_Ok) result.error = error.message;
  heif_image_handle_release(handle);
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return result;
}

struct Codec {
  heif_compression_format format;
  const char* name;
};
const Codec kCodecs[] = {{heif_compression_HEVC, "HEIC"}, {heif_compression_AV1, "AVIF"}};

TEST(HeifReader, TurnsAndMirrorsAsTheContainerSays) {
  const TBitmap32 marker = test::MarkerPicture(48, 32);
  for (const Codec& codec : kCodecs) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(testing::Message() << codec.name << " orientation " << orientation);
      const Encoded file = Encode(codec.format, marker, orientation);
      ASSERT_TRUE(file.error.empty()) << file.error;
      TBitmap32 picture;
      TEmbeddedData embedded;
      ReadHeifMemory(file.bytes.data(), file.bytes.size(), "x", picture, &embedded);
      const bool turned = orientation >= 5;
      EXPECT_EQ(picture.Width(), turned ? 32 : 48);
      EXPECT_EQ(picture.Height(), turned ? 48 : 32);
      EXPECT_TRUE(test::ShowsQuadrants(picture, test::ShownWithOrientation(orientation), 40));
      EXPECT_TRUE(embedded.orientationApplied);
    }
  }
}

TEST(HeifReader, KeepsAlpha) {
  TBitmap32 half(32, 16, 0xFFFF0000);
  half.FillRectS(16, 0, 32, 16, 0x00000000);
  for (const Codec& codec : kCodecs) {
    SCOPED_TRACE(codec.name);
    const Encoded file = Encode(codec.format, half, 1);
    ASSERT_TRUE(file.error.empty()) << file.error;
    TBitmap32 picture;
    ReadHeifMemory(file.bytes.data(), file.bytes.size(), "x", picture);
    EXPECT_TRUE(test::NearColour(picture.Pixel(4, 8), 0xFFFF0000, 40));
    EXPECT_LT(AlphaOf(picture.Pixel(28, 8)), 16);
  }
}

TEST(HeifReader, ExifIsKeptWithoutTurningAgain) {
  // The EXIF block says "turn clockwise", the container nothing: the container holds, and the
  // kept EXIF orientation becomes 1 so that the written JPEG is not turned by viewers either.
  test::ExifSpec spec;
  spec.orientation = 6;
  const test::Bytes payload = test::ExifPayload(spec);
  const test::Bytes tiff(payload.begin() + 6, payload.end());
  test::TempFolder folder;
  for (const Codec& codec : kCodecs) {
    SCOPED_TRACE(codec.name);
    const Encoded file = Encode(codec.format, test::MarkerPicture(48, 32), 1, tiff);
    ASSERT_TRUE(file.error.empty()) << file.error;
    // The extension does not matter: the content tells the reader.
    const std::string name = folder.File(std::string("photo_") + codec.name + ".jpg");
    test::WriteBytes(name, file.bytes);
    TBitmap32 picture;
    TimgData store;
    const LoadResult result = LoadPicture(name, false, picture, store);
    EXPECT_TRUE(result.known);
    EXPECT_TRUE(result.hasExif);
    EXPECT_EQ(picture.Width(), 48);
    EXPECT_TRUE(test::ShowsQuadrants(picture, test::ShownWithOrientation(1), 40));
    std::uint32_t orientation = 0;
    EXPECT_TRUE(store.TagNumber(store.FindTag("Orientation"), orientation));
    EXPECT_EQ(orientation, 1u);
  }
}

TEST(HeifReader, ReadsTheCommittedSamples) {
  // Made with heif-enc and avifenc from tests/data/webp/marker.png (see README).
  struct Case {
    const char* file;
    int width, height, orientation;
  };
  const Case cases[] = {{"marker.heic", 24, 16, 1}, {"marker.avif", 24, 16, 1},
                        {"exif6.heic", 24, 16, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TBitmap32 picture;
    ReadHeifFile(kDir + c.file, picture);
    ASSERT_EQ(picture.Width(), c.width);
    ASSERT_EQ(picture.Height(), c.height);
    EXPECT_TRUE(test::ShowsQuadrants(picture, test::ShownWithOrientation(c.orientation), 48));
  }
}

// A coded picture larger than the size its container declares (the "ispe" boxes of a flat
// 1024 x 1024 file made 32 x 32, so that the size passes every check on the declared size):
// the decoder is held to about the declared size, and the file is refused as too large
// instead of being decoded at the size the coded data asks for.
TEST(HeifReader, CodedPictureLargerThanDeclaredIsRefused) {
  const TBitmap32 flat(1024, 1024, Color32(128, 144, 160));
  for (const Codec& codec : kCodecs) {
    SCOPED_TRACE(codec.name);
    const Encoded encoded = Encode(codec.format, flat, 1);
    if (encoded.bytes.empty()) GTEST_SKIP() << encoded.error;
    TBitmap32 picture;
    ReadHeifMemory(encoded.bytes.data(), encoded.bytes.size(), "x.heic", picture);
    EXPECT_EQ(picture.Width(), 1024);
    test::Bytes lying = encoded.bytes;
    int patched = 0;
    for (std::size_t i = 0; i + 16 <= lying.size(); ++i) {
      if (std::string(lying.begin() + i, lying.begin() + i + 4) != "ispe") continue;
      for (std::size_t side : {i + 8, i + 12}) {
        lying[side] = 0, lying[side + 1] = 0, lying[side + 2] = 0, lying[side + 3] = 32;
      }
      ++patched;
    }
    ASSERT_GT(patched, 0);
    picture = TBitmap32(2, 2, 0xFF123456);
    try {
      ReadHeifMemory(lying.data(), lying.size(), "x.heic", picture);
      ADD_FAILURE() << "read as " << picture.Width() << " x " << picture.Height();
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "\"x.heic\": picture too large");
    }
    EXPECT_EQ(picture, TBitmap32(2, 2, 0xFF123456));
  }
}

TEST(HeifReader, RefusesDamagedFilesNamingThem) {
  const test::Bytes good = test::ReadBytes(kDir + "marker.heic");
  test::Bytes noPrimary = good;
  // Renaming the "pitm" box leaves the file without a primary picture.
  for (std::size_t i = 0; i + 4 <= noPrimary.size(); ++i) {
    if (std::string(noPrimary.begin() + i, noPrimary.begin() + i + 4) == "pitm") {
      noPrimary[i] = 'x';
    }
  }
  // The picture's sides in its "ispe" box made 20000 x 20000: 400 megapixels from 600 bytes.
  test::Bytes bomb = good;
  for (std::size_t i = 0; i + 16 <= bomb.size(); ++i) {
    if (std::string(bomb.begin() + i, bomb.begin() + i + 4) != "ispe") continue;
    for (std::size_t side : {i + 8, i + 12}) {
      bomb[side] = 0, bomb[side + 1] = 0, bomb[side + 2] = 0x4E, bomb[side + 3] = 0x20;
    }
  }
  // heif-enc writes the marker as a 1 x 1 grid of one 64 x 64 tile, the grid description
  // (24 x 16) in the "idat" box. Made 8000 x 8000 there, it no longer matches the "ispe" size.
  test::Bytes bigGrid = good;
  for (std::size_t i = 0; i + 16 <= bigGrid.size(); ++i) {
    if (std::string(bigGrid.begin() + i, bigGrid.begin() + i + 4) != "idat") continue;
    ASSERT_EQ(bigGrid[i + 9], 0x18);  // the width's low byte, 24
    bigGrid[i + 8] = bigGrid[i + 10] = 0x1F, bigGrid[i + 9] = bigGrid[i + 11] = 0x40;
  }
  struct Case {
    const char* what;
    test::Bytes bytes;
    const char* fault;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "file truncated"},
      {"ftyp only", test::Bytes(good.begin(), good.begin() + 24), "damaged HEIF file"},
      {"half", test::Bytes(good.begin(), good.begin() + good.size() / 2), "damaged HEIF file"},
      {"no primary picture", noPrimary, "damaged HEIF file"},
      {"20000 x 20000 in 600 bytes", bomb, "cannot fit the file"},
      {"grid description larger than its size", bigGrid, "cannot fit the file"},
      // Says 24 x 16; its grid would be assembled at 16384 x 6160.
      {"grid larger than its size",
       test::ReadBytes(std::string(SHRINKWELL_TEST_DATA) + "/regress/heif/grid-larger-than-its-size.heic"),
       "cannot fit the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap32 picture(2, 2, 0xFF123456);
    try {
      ReadHeifMemory(c.bytes.data(), c.bytes.size(), "x.heic", picture);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("\"x.heic\": ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
    EXPECT_EQ(picture, TBitmap32(2, 2, 0xFF123456));
  }
}

}  // namespace
}  // namespace sw
