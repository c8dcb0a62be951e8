#include "pipeline/formats/heif_reader.h"

#include <algorithm>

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
               const test::Bytes& exif = {}, bool withAlpha = true) {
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
                    withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, picture.Width(), picture.Height(), 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  const int channels = withAlpha ? 4 : 3;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const TColor32 c = picture.Pixel(x, y);
      std::uint8_t* p = plane + y * stride + x * channels;
      p[0] = RedOf(c);
      p[1] = GreenOf(c);
      p[2] = BlueOf(c);
      if (withAlpha) p[3] = AlphaOf(c);
    }
  }
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(orientation);
  options->save_alpha_channel = withAlpha ? 1 : 0;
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

// A HEIF file put together box by box, for the structures encoders do not write and damaged
// files do: grids, overlays and alpha pictures made of given items.
struct Item {
  std::uint16_t id;
  std::string type;
  test::Bytes data;                     // descriptions go to "idat", coded data to "mdat"
  std::vector<test::Bytes> properties;  // whole boxes
};
struct Reference {
  std::string type;
  std::uint16_t from;
  std::vector<std::uint16_t> to;
};

void Put16(test::Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}
void Put32(test::Bytes& out, std::uint32_t value) {
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFF);
}
test::Bytes Box(const std::string& type, const test::Bytes& body, int version = -1) {
  test::Bytes box;
  Put32(box, static_cast<std::uint32_t>(body.size() + (version >= 0 ? 12 : 8)));
  box.insert(box.end(), type.begin(), type.end());
  if (version >= 0) Put32(box, static_cast<std::uint32_t>(version) << 24);
  test::Append(box, body);
  return box;
}
test::Bytes Ispe(unsigned width, unsigned height) {
  test::Bytes body;
  Put32(body, width);
  Put32(body, height);
  return Box("ispe", body, 0);
}
test::Bytes GridOf(unsigned rows, unsigned columns, unsigned width, unsigned height) {
  test::Bytes grid = {0, 0, static_cast<std::uint8_t>(rows - 1),
                      static_cast<std::uint8_t>(columns - 1)};
  Put16(grid, width);
  Put16(grid, height);
  return grid;
}
test::Bytes OverlayOf(unsigned width, unsigned height, unsigned layers) {
  test::Bytes overlay = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};  // black, opaque
  Put16(overlay, width);
  Put16(overlay, height);
  for (unsigned i = 0; i < layers; ++i) Put32(overlay, 0);
  return overlay;
}

test::Bytes BuildHeif(std::uint16_t primary, const std::vector<Item>& items,
                      const std::vector<Reference>& references) {
  const std::string brands("heic\0\0\0\0mif1heic", 16);
  const test::Bytes ftyp = Box("ftyp", test::Bytes(brands.begin(), brands.end()));
  std::size_t mdatStart = 0;
  test::Bytes file;
  for (int pass = 0; pass < 2; ++pass) {
    test::Bytes idat, mdat, infos, locations, properties, associations, links;
    Put16(infos, static_cast<unsigned>(items.size()));
    locations = {0x44, 0x00};  // 4-byte offsets and lengths
    Put16(locations, static_cast<unsigned>(items.size()));
    Put32(associations, static_cast<std::uint32_t>(items.size()));
    unsigned property = 0;
    for (const Item& item : items) {
      test::Bytes info;
      Put16(info, item.id);
      Put16(info, 0);
      info.insert(info.end(), item.type.begin(), item.type.end());
      info.push_back(0);
      test::Append(infos, Box("infe", info, 2));
      const bool described = item.type == "grid" || item.type == "iovl";
      Put16(locations, item.id);
      Put16(locations, described ? 1 : 0);  // construction method
      Put16(locations, 0);
      Put16(locations, 1);
      Put32(locations,
            static_cast<std::uint32_t>(described ? idat.size() : mdatStart + mdat.size()));
      Put32(locations, static_cast<std::uint32_t>(item.data.size()));
      test::Append(described ? idat : mdat, item.data);
      Put16(associations, item.id);
      associations.push_back(static_cast<std::uint8_t>(item.properties.size()));
      for (const test::Bytes& box : item.properties) {
        test::Append(properties, box);
        associations.push_back(static_cast<std::uint8_t>(++property));
      }
    }
    for (const Reference& reference : references) {
      test::Bytes link;
      Put16(link, reference.from);
      Put16(link, static_cast<unsigned>(reference.to.size()));
      for (const std::uint16_t to : reference.to) Put16(link, to);
      test::Append(links, Box(reference.type, link));
    }
    const std::string handler("\0\0\0\0pict\0\0\0\0\0\0\0\0\0\0\0\0\0", 21);
    test::Bytes pitm;
    Put16(pitm, primary);
    test::Bytes meta = Box("hdlr", test::Bytes(handler.begin(), handler.end()), 0);
    test::Append(meta, Box("pitm", pitm, 0));
    test::Append(meta, Box("iinf", infos, 0));
    test::Append(meta, Box("iloc", locations, 1));
    test::Bytes iprp = Box("ipco", properties);
    test::Append(iprp, Box("ipma", associations, 0));
    test::Append(meta, Box("iprp", iprp));
    if (!links.empty()) test::Append(meta, Box("iref", links, 0));
    test::Append(meta, Box("idat", idat));
    file = ftyp;
    test::Append(file, Box("meta", meta, 0));
    mdatStart = file.size() + 8;
    test::Append(file, Box("mdat", mdat));
  }
  return file;
}

// The file with the size field of its first reference of the given type made size.
// libheif reads the references of an "iref" box one after the other, whatever their sizes.
test::Bytes WithReferenceSize(test::Bytes file, const std::string& type, std::uint32_t size) {
  const std::string iref = "iref";
  const auto at = std::search(file.begin(), file.end(), iref.begin(), iref.end());
  const auto found = std::search(at, file.end(), type.begin(), type.end());
  if (found == file.end()) {
    ADD_FAILURE() << "no " << type << " reference";
    return file;
  }
  test::Bytes field;
  Put32(field, size);
  std::copy(field.begin(), field.end(), found - 4);
  return file;
}

// A flat picture coded by libheif's encoder, taken apart: its configuration property
// ("hvcC" or "av1C", the whole box) and its coded bytes.
struct Coded {
  test::Bytes config, data;
};

Coded EncodeFlat(const Codec& codec, int width, int height) {
  const Encoded file =
      Encode(codec.format, TBitmap32(width, height, Color32(90, 120, 150)), 1, {}, false);
  EXPECT_TRUE(file.error.empty()) << file.error;
  const test::Bytes& b = file.bytes;
  const auto boxAt = [&](const std::string& type) {
    for (std::size_t i = 4; i + 4 <= b.size(); ++i) {
      if (std::string(b.begin() + i, b.begin() + i + 4) != type) continue;
      const std::size_t size = std::size_t{b[i - 4]} << 24 | std::size_t{b[i - 3]} << 16 |
                               std::size_t{b[i - 2]} << 8 | b[i - 1];
      return test::Bytes(b.begin() + i - 4, b.begin() + i - 4 + size);
    }
    ADD_FAILURE() << "no " << type << " box";
    return test::Bytes();
  };
  const test::Bytes mdat = boxAt("mdat");
  return {boxAt(codec.format == heif_compression_HEVC ? "hvcC" : "av1C"),
          test::Bytes(mdat.begin() + std::min<std::size_t>(8, mdat.size()), mdat.end())};
}

// The NAL units of an "hvcC" box (its parameter sets), each after a 4-byte length, as they
// would stand in the coded data.
test::Bytes ParameterSetsOf(const test::Bytes& hvcC) {
  test::Bytes out;
  std::size_t at = 8 + 22;
  unsigned arrays = hvcC.at(at++);
  for (; arrays > 0; --arrays) {
    unsigned units = hvcC.at(at + 1) << 8 | hvcC.at(at + 2);
    at += 3;
    for (; units > 0; --units) {
      const unsigned length = hvcC.at(at) << 8 | hvcC.at(at + 1);
      Put32(out, length);
      out.insert(out.end(), hvcC.begin() + at + 2, hvcC.begin() + at + 2 + length);
      at += 2 + length;
    }
  }
  return out;
}

// Every picture libheif makes to decode the primary one (tiles, layers, alpha) is held to
// the picture's size before anything is decoded: sizes from a grid's or overlay's own
// description and from the coded data's own headers (HEVC parameter sets, AV1 sequence and
// frame headers), wherever they stand. A part must be a picture at all: libheif aborts the
// program when an identity or overlay picture is made from an item that is not one. The
// same structures with parts that fit read.
TEST(HeifReader, PartsLargerThanThePictureAreRefusedBeforeDecoding) {
  for (const Codec& codec : kCodecs) {
    SCOPED_TRACE(codec.name);
    const bool hevc = codec.format == heif_compression_HEVC;
    const std::string type = hevc ? "hvc1" : "av01";
    const Coded small = EncodeFlat(codec, 64, 64);
    const Coded large = EncodeFlat(codec, 1280, 1280);
    if (small.config.empty() || large.config.empty()) continue;  // failed above
    // The large picture's coded data led by its own parameter sets (AV1 data carries its
    // sequence header anyway).
    test::Bytes largeStream = hevc ? ParameterSetsOf(large.config) : test::Bytes();
    test::Append(largeStream, large.data);
    const auto coded = [&](std::uint16_t id, const Coded& c, unsigned width, unsigned height) {
      return Item{id, type, c.data, {c.config, Ispe(width, height)}};
    };
    const auto grid = [](std::uint16_t id, unsigned rows, unsigned columns, unsigned width,
                         unsigned height) {
      return Item{id, "grid", GridOf(rows, columns, width, height), {Ispe(width, height)}};
    };
    const std::string alphaType =
        hevc ? "urn:mpeg:hevc:2015:auxid:1" : "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
    test::Bytes auxC(alphaType.begin(), alphaType.end());
    auxC.push_back(0);
    const std::vector<std::uint16_t> sameTile256(256, 2);
    const Item exif{2, "Exif", {0, 0, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0}, {}};
    const auto identity = [](std::uint16_t id) { return Item{id, "iden", {0}, {Ispe(64, 64)}}; };

    struct Case {
      const char* what;
      test::Bytes file;
      const char* fault;  // nothing: the file reads as width x width
      int width = 64;
    };
    const std::vector<Case> cases = {
        {"a 2 x 2 grid whose tiles reach past its edges",
         BuildHeif(1,
                   {grid(1, 2, 2, 100, 100), coded(2, small, 64, 64), coded(3, small, 64, 64),
                    coded(4, small, 64, 64), coded(5, small, 64, 64)},
                   {{"dimg", 1, {2, 3, 4, 5}}}),
         nullptr, 100},
        {"a grid of one tile",
         BuildHeif(1, {grid(1, 1, 1, 64, 64), coded(2, small, 64, 64)}, {{"dimg", 1, {2}}}),
         nullptr},
        {"a picture with alpha",
         BuildHeif(1,
                   {coded(1, small, 64, 64),
                    Item{2, type, small.data, {small.config, Ispe(64, 64), Box("auxC", auxC, 0)}}},
                   {{"auxl", 2, {1}}}),
         nullptr},
        {"its tile coded at 1280 x 1280",
         BuildHeif(1, {grid(1, 1, 1, 64, 64), coded(2, large, 64, 64)}, {{"dimg", 1, {2}}}),
         "a part of the picture is 1280 x 1280 pixels, the whole picture 64 x 64"},
        {"its tile's data bringing larger headers than its configuration",
         BuildHeif(
             1, {grid(1, 1, 1, 64, 64), Item{2, type, largeStream, {small.config, Ispe(64, 64)}}},
             {{"dimg", 1, {2}}}),
         "a part of the picture is 1280 x 1280 pixels"},
        {"a coded picture larger than its ispe", BuildHeif(1, {coded(1, large, 64, 64)}, {}),
         "a part of the picture is 1280 x 1280 pixels"},
        {"its alpha coded at 1280 x 1280",
         BuildHeif(1,
                   {coded(1, small, 64, 64),
                    Item{2, type, large.data, {large.config, Ispe(64, 64), Box("auxC", auxC, 0)}}},
                   {{"auxl", 2, {1}}}),
         "a part of the picture is 1280 x 1280 pixels"},
        {"an overlay tile with a 20000 x 20000 canvas",
         BuildHeif(
             1,
             {grid(1, 1, 1, 64, 64), Item{2, "iovl", OverlayOf(20000, 20000, 1), {Ispe(64, 64)}},
              coded(3, small, 64, 64)},
             {{"dimg", 1, {2}}, {"dimg", 2, {3}}}),
         "a part of the picture is 20000 x 20000 pixels"},
        // Each tile says 75 x 75, so that libheif places all 256 in the 1200 x 1200 grid.
        {"one 1280 x 1280 tile used 256 times",
         BuildHeif(1, {grid(1, 16, 16, 1200, 1200), coded(2, large, 75, 75)},
                   {{"dimg", 1, sameTile256}}),
         "its parts add up to"},
        {"a grid made from itself", BuildHeif(1, {grid(1, 1, 1, 64, 64)}, {{"dimg", 1, {1}}}),
         "its pictures are made from each other"},
        {"an identity picture of a coded one",
         BuildHeif(1, {identity(1), coded(2, small, 64, 64)}, {{"dimg", 1, {2}}}), nullptr},
        {"an overlay of a coded picture",
         BuildHeif(1,
                   {Item{1, "iovl", OverlayOf(64, 64, 1), {Ispe(64, 64)}}, coded(2, small, 64, 64)},
                   {{"dimg", 1, {2}}}),
         nullptr},
        {"an identity picture of an Exif item",
         BuildHeif(1, {identity(1), exif}, {{"dimg", 1, {2}}}),
         "picture 1 is made from item 2, which is not a picture"},
        {"an identity picture of an item that is not in the file",
         BuildHeif(1, {identity(1), coded(2, small, 64, 64)}, {{"dimg", 1, {7}}}),
         "picture 1 is made from item 7, which is not a picture"},
        {"an overlay whose second layer is an Exif item",
         BuildHeif(
             1,
             {Item{1, "iovl", OverlayOf(64, 64, 2), {Ispe(64, 64)}}, exif, coded(3, small, 64, 64)},
             {{"dimg", 1, {3, 2}}}),
         "picture 1 is made from item 2, which is not a picture"},
        {"an identity picture of a coded one, its reference's size too large",
         WithReferenceSize(BuildHeif(1, {identity(1), coded(2, small, 64, 64)}, {{"dimg", 1, {2}}}),
                           "dimg", 98),
         nullptr},
        {"an identity picture of an Exif item, its reference's size too large",
         WithReferenceSize(BuildHeif(1, {identity(1), exif}, {{"dimg", 1, {2}}}), "dimg", 98),
         "picture 1 is made from item 2, which is not a picture"},
        {"a grid tile that is an Exif item, inside an identity picture",
         BuildHeif(3, {grid(1, 1, 1, 64, 64), exif, identity(3)},
                   {{"dimg", 3, {1}}, {"dimg", 1, {2}}}),
         "picture 1 is made from item 2, which is not a picture"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      TBitmap32 picture(2, 2, 0xFF123456);
      try {
        ReadHeifMemory(c.file.data(), c.file.size(), "x.heic", picture);
        if (c.fault != nullptr) {
          ADD_FAILURE() << "read as " << picture.Width() << " x " << picture.Height();
        }
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.width);
      } catch (const Error& e) {
        if (c.fault == nullptr) {
          ADD_FAILURE() << e.what();
          continue;
        }
        EXPECT_NE(
            std::string(e.what()).find(std::string("\"x.heic\": damaged HEIF file (") + c.fault),
            std::string::npos)
            << e.what();
        EXPECT_EQ(picture, TBitmap32(2, 2, 0xFF123456));
      }
    }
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
  // Inputs the fuzzer found, kept with the replays.
  const auto Regress = [](const std::string& name) {
    return test::ReadBytes(std::string(SHRINKWELL_TEST_DATA) + "/regress/heif/" + name);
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
       Regress("grid-larger-than-its-size.heic"),
       "cannot fit the file"},
      // A 24 x 16 grid whose one tile is an overlay with a canvas of 26979 x 29696.
      {"overlay tile far larger than the picture",
       Regress("overlay-tile-far-larger-than-the-picture.heic"),
       "a part of the picture is 26979 x 29696 pixels, the whole picture 24 x 16"},
      // Identity pictures made from an item of type "hvc0" and from one whose "infe" entry
      // is misnamed: libheif aborted the program when decoding them.
      {"identity picture of an hvc0 item",
       Regress("identity-picture-of-an-hvc0-item.heic"),
       "damaged HEIF file (picture 2 is made from item 1, which is not a picture)"},
      {"identity picture of an item without an entry",
       Regress("identity-picture-of-an-item-without-entry.heic"),
       "damaged HEIF file (picture 2 is made from item 1, which is not a picture)"},
      // The same, its one "dimg" reference claiming 98 bytes of the 28 left in its "iref"
      // box: libheif reads references one after the other whatever their sizes say.
      {"identity picture whose reference's size is too large",
       Regress("identity-picture-reference-size-too-large.heic"),
       "damaged HEIF file (picture 2 is made from item 1, which is not a picture)"},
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
