#include "pipeline/colour/colour_profile.h"
#include "pipeline/colour/shaper_wide.h"

#include <gtest/gtest.h>

#include <array>

#include <tiffio.h>

#include "test_folder.h"
#include "../colour_fixtures.h"
#include "pipeline/formats/icc_profile.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/parallel.h"
#include "pipeline/parallel.h"

namespace sw {
namespace {

using test::Bytes;

// Saturated and mid-tone colours: wide-gamut profiles move these furthest.
const std::vector<TColor32> kColours = {
    Color32(230, 20, 20),  Color32(20, 200, 40),   Color32(30, 40, 220),  Color32(240, 220, 30),
    Color32(20, 200, 210), Color32(200, 40, 190),  Color32(128, 128, 128), Color32(200, 150, 110),
    Color32(60, 110, 50),  Color32(250, 250, 250), Color32(15, 15, 15),    Color32(90, 60, 160),
};

struct Loaded {
  TBitmap32 picture;
  LoadResult result;
};

Loaded Load(const std::string& file) {
  Loaded loaded;
  TimgData store;
  loaded.result = LoadPicture(file, false, loaded.picture, store);
  return loaded;
}

// Every patch within dE 2 of lcms2's own conversion, and at least one patch that would be
// far off without conversion (so that the check can fail).
void ExpectConverted(const Bytes& profile, const TBitmap32& picture) {
  double worstUnconverted = 0;
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "patch " << i);
    EXPECT_LE(test::DeltaE(profile, kColours[i], test::PatchCentre(picture, i)), 2.0);
    worstUnconverted = std::max(worstUnconverted, test::DeltaE(profile, kColours[i], kColours[i]));
  }
  EXPECT_GT(worstUnconverted, 8.0);
}

TEST(ColourProfile, WideGamutPicturesBecomeSrgb) {
  test::TempFolder folder;
  const TBitmap32 patches = test::Patches(kColours);
  struct Case {
    const char* name;
    Bytes profile;
    std::string file;
  };
  const Bytes adobe = test::AdobeRgbProfile();
  const Bytes p3 = test::DisplayP3Profile();
  const std::string adobeJpeg = folder.File("adobe.jpg");
  // Small chunks: the profile is split over several segments, as large profiles are.
  test::WriteBytes(adobeJpeg, test::JpegWith(test::IccSegments(adobe, 200), patches, 100));
  const std::string p3Png = folder.File("p3.png");
  test::WritePngWithProfile(p3Png, patches, p3);
  const std::string p3Jpeg = folder.File("p3.jpeg");
  test::WriteBytes(p3Jpeg, test::JpegWith(test::IccSegments(p3), patches, 100));
  const std::string adobeTiff = folder.File("adobe.tif");
  test::WriteTiffWithProfile(adobeTiff, patches, adobe);
  // The profile behind 130 KB of other segments: found past the first bytes read.
  std::vector<Bytes> behind(2, test::Segment(0xEB, Bytes(65000, 0x20)));
  for (const Bytes& s : test::IccSegments(adobe, 200)) behind.push_back(s);
  const std::string adobeLate = folder.File("late.jpg");
  test::WriteBytes(adobeLate, test::JpegWith(behind, patches, 100));
  const Case cases[] = {{"Adobe RGB JPEG", adobe, adobeJpeg},
                        {"Adobe RGB JPEG, profile late", adobe, adobeLate},
                        {"Display P3 PNG", p3, p3Png},
                        {"Display P3 JPEG", p3, p3Jpeg},
                        {"Adobe RGB TIFF", adobe, adobeTiff}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = Load(c.file);
    EXPECT_TRUE(loaded.result.warnings.empty());
    ASSERT_EQ(loaded.picture.Width(), patches.Width());
    ExpectConverted(c.profile, loaded.picture);
  }
}

TEST(ColourProfile, ThreadCountDoesNotChangeTheResult) {
  const Bytes adobe = test::AdobeRgbProfile();
  TBitmap32 gradient(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      gradient.Pixel(x, y) = Color32(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                     static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(y));
  TBitmap32 one = gradient;
  TBitmap32 many = gradient;
  EXPECT_EQ(ConvertToSrgb(one, adobe.data(), adobe.size()), "");  // no pool: one thread
  {
    TThreadPool pool(4);
    TThreadPool::Use use(pool);
    EXPECT_EQ(ConvertToSrgb(many, adobe.data(), adobe.size()), "");
  }
  EXPECT_EQ(one, many);
  EXPECT_NE(one, gradient);
  EXPECT_EQ(AlphaOf(one.Pixel(5, 77)), 77);  // alpha is carried through
}

TEST(ColourProfile, SrgbProfileLeavesPicturesAlone) {
  test::ProfileHandle srgb(cmsCreate_sRGBProfile());
  const Bytes profile = test::SaveProfile(srgb.h);
  TBitmap32 patches = test::Patches(kColours);
  const TBitmap32 before = patches;
  EXPECT_EQ(ConvertToSrgb(patches, profile.data(), profile.size()), "");
  EXPECT_EQ(patches, before);
}

// CMYK written Adobe style (inverted ink, Adobe marker), as Photoshop writes it.
Bytes CmykJpeg(const std::vector<std::array<std::uint8_t, 4>>& inks, int side,
               const std::vector<Bytes>& segments) {
  const int width = side * static_cast<int>(inks.size());
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c)
        rows[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
            static_cast<std::uint8_t>(255 - inks[static_cast<std::size_t>(x / side)][c]);
  Bytes encoded = test::EncodeCmyk(rows.data(), width, side);
  Bytes out{0xFF, 0xD8};
  for (const Bytes& s : segments) test::Append(out, s);
  out.insert(out.end(), encoded.begin() + 2, encoded.end());
  return out;
}

// CMYK ink (0 = none) per pixel: a row of square patches, one per ink.
using Ink = std::array<std::uint8_t, 4>;
std::vector<Ink> InkPatches(const std::vector<Ink>& inks, int side) {
  const int width = side * static_cast<int>(inks.size());
  std::vector<Ink> pixels(static_cast<std::size_t>(width) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * width + x] = inks[x / side];
  return pixels;
}

// Plain CMYK samples (0 = no ink), as Photoshop writes TIFF, with the profile and an
// Orientation tag; stored as they are or compressed.
void WriteCmykTiff(const std::string& file, const std::vector<Ink>& inks, int side,
                   const Bytes& profile, int orientation, int compression = COMPRESSION_NONE) {
  const int width = side * static_cast<int>(inks.size());
  const std::vector<Ink> pixels = InkPatches(inks, side);
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()), profile.data());
  for (int y = 0; y < side; ++y) {
    TIFFWriteScanline(tif, const_cast<Ink*>(pixels.data() + static_cast<std::size_t>(y) * width),
                      static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(tif);
}

void PutBE(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A spot ink of a Photoshop file: a solid one, so that it shows its own colour where inked.
constexpr TColor32 kSpotColour = 0xFF0080FFu;  // red 0, green 128, blue 255
constexpr int kSpotFromRow = 24;

// A CMYK Photoshop file: the profile as image resource 1039, raw planes stored inverted
// (255 = no ink); with spot, a fifth channel holds a spot ink (kSpotColour, solid), inked
// fully from row kSpotFromRow down.
Bytes CmykPsd(const std::vector<Ink>& inks, int side, const Bytes& profile, bool spot = false) {
  const int width = side * static_cast<int>(inks.size());
  Bytes out{'8', 'B', 'P', 'S'};
  PutBE(out, 1, 2);  // version
  PutBE(out, 0, 4);  // six reserved bytes
  PutBE(out, 0, 2);
  PutBE(out, spot ? 5 : 4, 2);  // channels
  PutBE(out, static_cast<std::uint32_t>(side), 4);
  PutBE(out, static_cast<std::uint32_t>(width), 4);
  PutBE(out, 8, 2);  // depth
  PutBE(out, 4, 2);  // CMYK
  PutBE(out, 0, 4);  // colour mode data
  Bytes resource{'8', 'B', 'I', 'M'};
  PutBE(resource, 1039, 2);
  PutBE(resource, 0, 2);  // empty name, padded
  PutBE(resource, static_cast<std::uint32_t>(profile.size()), 4);
  test::Append(resource, profile);
  if (profile.size() % 2 != 0) resource.push_back(0);
  if (spot) {
    test::Append(resource, Bytes{'8', 'B', 'I', 'M'});
    PutBE(resource, 1077, 2);  // display information of the extra channels
    PutBE(resource, 0, 2);
    PutBE(resource, 18, 4);
    PutBE(resource, 1, 4);  // version
    PutBE(resource, 0, 2);  // RGB colour, 16 bits a component
    for (int shift : {16, 8, 0}) PutBE(resource, ((kSpotColour >> shift) & 0xFF) * 257, 2);
    PutBE(resource, 0, 2);
    PutBE(resource, 100, 2);  // opacity: solid
    resource.push_back(2);    // a spot colour
    resource.push_back(0);    // padding to an even size
  }
  PutBE(out, static_cast<std::uint32_t>(resource.size()), 4);
  test::Append(out, resource);
  PutBE(out, 0, 4);  // layers
  PutBE(out, 0, 2);  // raw data
  const std::vector<Ink> pixels = InkPatches(inks, side);
  for (int c = 0; c < 4; ++c)
    for (const Ink& p : pixels) out.push_back(static_cast<std::uint8_t>(255 - p[c]));
  if (spot) {
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < width; ++x) out.push_back(y >= kSpotFromRow ? 0 : 255);
  }
  return out;
}

// CMYK pictures with their own profile, from every format that holds CMYK: within dE 2 of
// lcms2's conversion of the ink, far from the readers' plain ink rule.
TEST(ColourProfile, CmykPicturesUseTheirOwnProfile) {
  const std::vector<Ink> inks = {
      {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255},
      {128, 64, 0, 20}, {20, 200, 180, 10}, {0, 0, 0, 0}, {100, 100, 100, 100}};
  const Bytes profile = test::CmykProfile();
  test::TempFolder folder;
  struct Case {
    const char* name;
    std::string file;
    bool turned;  // by 180 degrees, so patch i shows at the other end
    bool spot = false;  // a spot ink covers the rows from kSpotFromRow down
  };
  const Case cases[] = {{"JPEG", folder.File("cmyk.jpg"), false},
                        {"TIFF turned by its Orientation", folder.File("cmyk.tif"), true},
                        {"JPEG-compressed TIFF", folder.File("cmyk_jpeg.tif"), false},
                        {"Photoshop", folder.File("cmyk.psd"), false},
                        {"Photoshop with a spot ink", folder.File("spot.psd"), false, true}};
  test::WriteBytes(cases[0].file, CmykJpeg(inks, 32, test::IccSegments(profile)));
  WriteCmykTiff(cases[1].file, inks, 32, profile, ORIENTATION_BOTRIGHT);
  WriteCmykTiff(cases[2].file, inks, 32, profile, ORIENTATION_TOPLEFT, COMPRESSION_JPEG);
  test::WriteBytes(cases[3].file, CmykPsd(inks, 32, profile));
  test::WriteBytes(cases[4].file, CmykPsd(inks, 32, profile, true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = Load(c.file);
    EXPECT_TRUE(loaded.result.warnings.empty()) << loaded.result.warnings.front();
    ASSERT_EQ(loaded.picture.Width(), 32 * static_cast<int>(inks.size()));
    double worstPlain = 0;  // the readers' own rule, (1 - c)(1 - k), without the profile
    for (std::size_t i = 0; i < inks.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "patch " << i);
      double amounts[4];
      for (int k = 0; k < 4; ++k) amounts[k] = inks[i][k] * 100.0 / 255.0;
      const cmsCIELab expected = test::ExpectedLab(profile, TYPE_CMYK_DBL, amounts);
      const std::size_t shownAt = c.turned ? inks.size() - 1 - i : i;
      const TColor32 shownColour = test::PatchCentre(loaded.picture, shownAt);
      cmsCIELab shown = test::ShownLab(shownColour);
      EXPECT_LE(cmsDeltaE(&expected, &shown), 2.0);
      const auto plain = [&](int k) {
        return static_cast<std::uint8_t>((255 - inks[i][k]) * (255 - inks[i][3]) / 255);
      };
      cmsCIELab plainLab = test::ShownLab(Color32(plain(0), plain(1), plain(2)));
      worstPlain = std::max(worstPlain, cmsDeltaE(&expected, &plainLab));
      EXPECT_EQ(AlphaOf(shownColour), 255);
      // The spot ink is still printed over the converted colours.
      const int x = 32 * static_cast<int>(i) + 16;
      if (c.spot) EXPECT_EQ(loaded.picture.Pixel(x, kSpotFromRow + 4), kSpotColour);
      if (c.spot) EXPECT_EQ(loaded.picture.Pixel(x, kSpotFromRow - 1), shownColour);
    }
    EXPECT_GT(worstPlain, 8.0);
  }
}

TEST(ColourProfile, UnusableProfilesAreIgnoredWithAWarning) {
  const TBitmap32 patches = test::Patches(kColours);
  Bytes garbage(300, 0x5A);
  Bytes truncated = test::AdobeRgbProfile();
  truncated.resize(truncated.size() / 2);
  Bytes cmykOnRgb = test::CmykProfile();
  Bytes incomplete = test::IccSegments(test::AdobeRgbProfile(), 200)[0];  // chunk 1 of several
  struct Case {
    const char* name;
    std::vector<Bytes> segments;
  };
  const Case cases[] = {
      {"garbage", test::IccSegments(garbage)},
      {"truncated profile", test::IccSegments(truncated)},
      {"CMYK profile on an RGB picture", test::IccSegments(cmykOnRgb)},
      {"missing chunks", {incomplete}},
  };
  test::TempFolder folder;
  const std::string plainFile = folder.File("plain.jpg");
  test::WriteBytes(plainFile, test::JpegWith({}, patches, 100));
  const Loaded plain = Load(plainFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.File("broken.jpg");
    test::WriteBytes(file, test::JpegWith(c.segments, patches, 100));
    const Loaded loaded = Load(file);
    ASSERT_EQ(loaded.result.warnings.size(), 1u);
    EXPECT_NE(loaded.result.warnings[0].find("broken.jpg"), std::string::npos);
    EXPECT_NE(loaded.result.warnings[0].find("colour profile"), std::string::npos);
    EXPECT_EQ(loaded.picture, plain.picture);
  }
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

// ProPhoto primaries (far outside sRGB: negative matrix entries, clipping on both sides) and
// a different tone curve per channel.
test::Bytes MixedCurvesProfile() {
  const cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
  cmsToneCurve* curves[3] = {cmsBuildGamma(nullptr, 1.8), cmsBuildGamma(nullptr, 2.2),
                             cmsBuildGamma(nullptr, 1.0)};
  test::ProfileHandle p(cmsCreateRGBProfile(&d50, &primaries, curves));
  for (cmsToneCurve* c : curves) cmsFreeToneCurve(c);
  return test::SaveProfile(p.h);
}

// A JPEG's rows are converted as the decoder writes them; that must give exactly the picture
// that converting the whole decoded picture gives: at full size and decoded at 3/4 (rows
// come in other batches), with a height that ends in a short batch, for a matrix-shaper
// profile with one curve and with three, and for a grey picture with a grey profile.
TEST(ColourProfile, JpegRowsConvertedWhileDecodingMatchTheWholePicture) {
  test::TempFolder folder;
  TBitmap32 colour(203, 157);
  TBitmap32 grey(203, 157);
  for (int y = 0; y < colour.Height(); ++y) {
    for (int x = 0; x < colour.Width(); ++x) {
      colour.Pixel(x, y) = Color32(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y + 60),
                                   static_cast<std::uint8_t>((x * y) >> 6));
      const auto level = static_cast<std::uint8_t>(x + y / 2);
      grey.Pixel(x, y) = Color32(level, level, level);
    }
  }
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.5);
  test::ProfileHandle greyProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
  cmsFreeToneCurve(gamma);
  struct Case {
    const char* name;
    test::Bytes profile;
    const TBitmap32* picture;
  };
  const Case cases[] = {{"Adobe RGB", test::AdobeRgbProfile(), &colour},
                        {"ProPhoto, three curves", MixedCurvesProfile(), &colour},
                        {"grey", test::SaveProfile(greyProfile.h), &grey}};
  for (const Case& c : cases) {
    const std::string tagged = folder.File("tagged.jpg");
    const std::string plain = folder.File("plain.jpg");
    test::WriteBytes(tagged, test::JpegWith(test::IccSegments(c.profile), *c.picture, 95));
    test::WriteBytes(plain, test::JpegWith({}, *c.picture, 95));
    for (const bool scaled : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (scaled ? ", decoded at 3/4" : ", full size"));
      LoadHint hint;
      if (scaled) hint.minimumSize = [](int w, int h) { return std::pair{w * 5 / 8, h * 5 / 8}; };
      TimgData store;
      TBitmap32 converted, whole;
      const LoadResult result = LoadPicture(tagged, false, converted, store, hint);
      EXPECT_TRUE(result.warnings.empty());
      LoadPicture(plain, false, whole, store, hint);
      ASSERT_EQ(whole.Width(), scaled ? 153 : 203);
      TBitmap32 decoded = whole;
      ASSERT_EQ(ConvertToSrgb(whole, c.profile.data(), c.profile.size()), "");
      EXPECT_NE(whole, decoded);
      EXPECT_EQ(converted, whole);
    }
  }
}

// Matrix-shaper profiles take a path of our own tables, with a wide kernel where the
// processor has AVX-512 and a portable one elsewhere; over a grid of the whole colour cube
// (an odd number of pixels, so that the last pixels do not fill a whole vector) each stays
// within two levels of lcms2's own transform of the same pixels, and alpha is kept.
TEST(ColourProfile, MatrixShaperPathAgreesWithLcms) {
  constexpr int kSteps = 33;
  TBitmap32 grid(kSteps * kSteps, kSteps);
  for (int r = 0; r < kSteps; ++r)
    for (int g = 0; g < kSteps; ++g)
      for (int b = 0; b < kSteps; ++b)
        grid.Pixel(r * kSteps + g, b) = Color32(static_cast<std::uint8_t>(r * 255 / (kSteps - 1)),
                                                static_cast<std::uint8_t>(g * 255 / (kSteps - 1)),
                                                static_cast<std::uint8_t>(b * 255 / (kSteps - 1)),
                                                static_cast<std::uint8_t>(r * 7 + b));
  const bool wide = WideShaperAvailable();
  std::vector<bool> kernels = {false};
  if (wide) kernels.push_back(true);
  const std::pair<const char*, test::Bytes> profiles[] = {
      {"Adobe RGB", test::AdobeRgbProfile()},
      {"Display P3", test::DisplayP3Profile()},
      {"ProPhoto, three curves", MixedCurvesProfile()}};
  for (const auto& [name, profile] : profiles) {
    test::ProfileHandle source(
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    test::ProfileHandle srgb(cmsCreate_sRGBProfile());
    cmsHTRANSFORM t = cmsCreateTransform(source.h, TYPE_BGRA_8, srgb.h, TYPE_BGRA_8,
                                         INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_COPY_ALPHA);
    TBitmap32 theirs = grid;
    cmsDoTransform(t, theirs.Bits(), theirs.Bits(),
                   static_cast<cmsUInt32Number>(theirs.Width() * theirs.Height()));
    cmsDeleteTransform(t);
    for (const bool useWide : kernels) {
      SCOPED_TRACE(testing::Message() << name << (useWide ? ", wide kernel" : ", portable kernel"));
      EnableWideShaper(useWide);
      TBitmap32 ours = grid;
      ASSERT_EQ(ConvertToSrgb(ours, profile.data(), profile.size()), "");
      EnableWideShaper(true);
      int worst = 0;
      int moved = 0;
      for (int i = 0; i < grid.Width() * grid.Height(); ++i) {
        const TColor32 a = ours.Bits()[i], b = theirs.Bits()[i];
        worst = std::max({worst, std::abs(RedOf(a) - RedOf(b)), std::abs(GreenOf(a) - GreenOf(b)),
                          std::abs(BlueOf(a) - BlueOf(b))});
        moved += (a & 0xFFFFFFu) != (grid.Bits()[i] & 0xFFFFFFu);
        ASSERT_EQ(AlphaOf(a), AlphaOf(grid.Bits()[i])) << "pixel " << i;
      }
      EXPECT_LE(worst, 2);
      EXPECT_GT(moved, grid.Width() * grid.Height() / 2);
    }
  }
  if (!wide) GTEST_LOG_(INFO) << "no AVX-512 on this processor: the portable kernel only";
}

}  // namespace
}  // namespace sw
