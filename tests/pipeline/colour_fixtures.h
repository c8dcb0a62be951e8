#pragma once

// Colour-managed test pictures made on the spot: profiles built with lcms2 from published
// primaries, embedded into JPEG, PNG and TIFF files, and an oracle that measures colour
// differences (CIE dE 1976 in Lab) against lcms2's own floating-point conversion.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// clang-format off
#include <jpeglib.h>
// clang-format on
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "pipeline/bitmap32.h"
#include "jpeg_fixtures.h"

namespace sw::test {

struct ProfileHandle {
  cmsHPROFILE h = nullptr;
  explicit ProfileHandle(cmsHPROFILE p) : h(p) {}
  ~ProfileHandle() {
    if (h != nullptr) cmsCloseProfile(h);
  }
  ProfileHandle(const ProfileHandle&) = delete;
  ProfileHandle& operator=(const ProfileHandle&) = delete;
};

inline Bytes SaveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  return bytes;
}

inline Bytes RgbProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                        const char* name) {
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  ProfileHandle p(cmsCreateRGBProfile(&d65, &primaries, curves));
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", name);
  cmsWriteTag(p.h, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsFreeToneCurve(curve);
  return SaveProfile(p.h);
}

// Adobe RGB (1998): its primaries and a pure gamma of 563/256.
inline Bytes AdobeRgbProfile() {
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  return RgbProfile(primaries, cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB test");
}

// Display P3: DCI-P3 primaries, D65 and the sRGB tone curve.
inline Bytes DisplayP3Profile() {
  const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
  const double srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return RgbProfile(primaries, cmsBuildParametricToneCurve(nullptr, 4, srgbCurve), "P3 test");
}

// A CMYK profile whose A2B0 table mixes weaker, less pure inks than the plain rule
// (1 - c)(1 - k) that is used without a profile, so that the two differ visibly. Bare paper
// stays white, as in real profiles (lcms2 keeps white on white in 8-bit transforms).
inline int NaiveInkSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  auto* toLab = static_cast<cmsHTRANSFORM>(cargo);
  double rgb[3];
  const double k = in[3] / 65535.0;
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0;
  rgb[0] = (1 - 0.85 * c) * (1 - 0.9 * k);
  rgb[1] = (1 - 0.8 * m) * (1 - 0.2 * c) * (1 - 0.9 * k);
  rgb[2] = (1 - 0.75 * y) * (1 - 0.15 * m) * (1 - 0.9 * k);
  cmsCIELab lab;
  cmsDoTransform(toLab, rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

inline Bytes CmykProfile() {
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  ProfileHandle labProfile(cmsCreateLab4Profile(nullptr));
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb.h, TYPE_RGB_DBL, labProfile.h, TYPE_Lab_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC, 0);
  ProfileHandle p(cmsCreateProfilePlaceholder(nullptr));
  cmsSetProfileVersion(p.h, 4.3);
  cmsSetDeviceClass(p.h, cmsSigInputClass);
  cmsSetColorSpace(p.h, cmsSigCmykData);
  cmsSetPCS(p.h, cmsSigLabData);
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, NaiveInkSampler, toLab, 0);
  // Identity curves around the table: a v4 lutAtoBType needs "A" and "B" curves.
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(lut, cmsAT_END, clut);
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(p.h, cmsSigAToB0Tag, lut);
  cmsWriteTag(p.h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(lut);
  cmsDeleteTransform(toLab);
  return SaveProfile(p.h);
}

// A row of square patches, one per colour.
inline TBitmap32 Patches(const std::vector<TColor32>& colours, int side = 32) {
  TBitmap32 picture(side * static_cast<int>(colours.size()), side);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const int x = side * static_cast<int>(i);
    picture.FillRectS(x, 0, x + side, side, colours[i]);
  }
  return picture;
}

inline TColor32 PatchCentre(const TBitmap32& picture, std::size_t index, int side = 32) {
  return picture.Pixel(side * static_cast<int>(index) + side / 2, side / 2);
}

inline void WritePngWithProfile(const std::string& file, const TBitmap32& picture,
                                const Bytes& profile) {
  FILE* f = std::fopen(file.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, picture.Width(), picture.Height(), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_iCCP(png, info, "test", 0, profile.data(), static_cast<png_uint_32>(profile.size()));
  png_write_info(png, info);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.Width()) * 3);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const TColor32 c = picture.Pixel(x, y);
      row[3 * x] = RedOf(c);
      row[3 * x + 1] = GreenOf(c);
      row[3 * x + 2] = BlueOf(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

inline void WriteTiffWithProfile(const std::string& file, const TBitmap32& picture,
                                 const Bytes& profile) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture.Width());
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture.Height());
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, picture.Height());
  TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()),
               profile.data());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.Width()) * 3);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const TColor32 c = picture.Pixel(x, y);
      row[3 * x] = RedOf(c);
      row[3 * x + 1] = GreenOf(c);
      row[3 * x + 2] = BlueOf(c);
    }
    TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(tif);
}

// The oracle: lcms2's unoptimised floating-point conversion of a colour (values of type, RGB
// 0..1 or CMYK 0..100) from profile into sRGB, clipped to its gamut, in Lab.
inline cmsCIELab ExpectedLab(const Bytes& profile, cmsUInt32Number type, const double* values) {
  ProfileHandle source(
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  ProfileHandle lab(cmsCreateLab4Profile(nullptr));
  cmsHTRANSFORM toSrgb = cmsCreateTransform(source.h, type, srgb.h, TYPE_RGB_DBL,
                                            INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
  double rgb[3];
  cmsDoTransform(toSrgb, values, rgb, 1);
  cmsDeleteTransform(toSrgb);
  for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb.h, TYPE_RGB_DBL, lab.h, TYPE_Lab_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  cmsCIELab result{};
  cmsDoTransform(toLab, rgb, &result, 1);
  cmsDeleteTransform(toLab);
  return result;
}

// Lab of an 8-bit sRGB colour as shown.
inline cmsCIELab ShownLab(TColor32 c) {
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  ProfileHandle lab(cmsCreateLab4Profile(nullptr));
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb.h, TYPE_RGB_DBL, lab.h, TYPE_Lab_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  const double rgb[3] = {RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0};
  cmsCIELab result{};
  cmsDoTransform(toLab, rgb, &result, 1);
  cmsDeleteTransform(toLab);
  return result;
}

// dE between the oracle's sRGB for colour c written in an RGB profile and the colour shown.
inline double DeltaE(const Bytes& profile, TColor32 c, TColor32 shown) {
  const double rgb[3] = {RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0};
  cmsCIELab expected = ExpectedLab(profile, TYPE_RGB_DBL, rgb);
  cmsCIELab seen = ShownLab(shown);
  return cmsDeltaE(&expected, &seen);
}

// Rows of C, M, Y, K bytes encoded as a CMYK JPEG; libjpeg adds the Adobe marker.
inline Bytes EncodeCmyk(const std::uint8_t* ink, int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(ink + static_cast<std::size_t>(info.next_scanline) * width * 4);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace sw::test
