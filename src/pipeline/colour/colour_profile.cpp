#include "pipeline/colour/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>

#include "pipeline/colour/shaper_wide.h"
#include "pipeline/parallel.h"

namespace sw {
namespace {

// TBitmap32 keeps 0xAARRGGBB words, so the byte order in memory depends on the machine.
constexpr cmsUInt32Number kPixelType =
    std::endian::native == std::endian::little ? TYPE_BGRA_8 : TYPE_ARGB_8;

// Rows per thread below which splitting costs more than it saves.
constexpr int kRowsPerPart = 32;

constexpr std::size_t kCachedTransforms = 8;

enum class TInput { kRgb, kGrey, kInk, kInvertedInk };

// lcms2 reports parse errors through a handler per context; this one keeps the last text of
// the calling thread for the warning instead of printing it.
thread_local std::string lastLcmsError;

void KeepLcmsError(cmsContext, cmsUInt32Number, const char* text) {
  lastLcmsError = text != nullptr ? text : "";
}

cmsContext LcmsContext() {
  static const cmsContext context = [] {
    cmsContext c = cmsCreateContext(nullptr, nullptr);
    cmsSetLogErrorHandlerTHR(c, KeepLcmsError);
    return c;
  }();
  return context;
}

struct TProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using TProfile = std::unique_ptr<void, TProfileCloser>;

struct TTransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};

// A ready conversion: an lcms2 transform, or for grey profiles a table from grey level to
// sRGB colour. identity: the profile describes sRGB, nothing to do.
// Matrix-shaper profiles (what cameras, phones and editors embed: Adobe RGB, Display P3,
// ProPhoto) convert by three tone curves, one 3 x 3 matrix and the sRGB curve. Done here with
// tables and integer arithmetic it costs about a quarter of lcms2's optimised 8-bit path;
// with AVX-512 (shaper_wide) about a third less again.
constexpr int kLinearBits = 16;  // linear light 0..65535
constexpr int kEncodeShift = 3;  // the sRGB curve is looked up by linear light / 8
// What a source level adds to the three linear sRGB channels, packed into one word: three
// fields of kFieldBits, each holding the contribution plus kBias, so that a pixel's three
// words add up without a carry from one field into the next. The sRGB table is indexed by a
// whole field / 8, clipping included, so a pixel costs three look-ups and two additions for
// the matrix and one look-up per channel for the curve.
constexpr int kFieldBits = 21;
constexpr std::int64_t kBias = std::int64_t{1} << 18;
constexpr int kIndexBits = kFieldBits - kEncodeShift;
constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;
struct TMatrixShaper {
  // packed[c][v]: the contributions of level v of source channel c (curve and matrix
  // folded); field k (from the low end) is linear sRGB channel k.
  std::uint64_t packed[3][256];
  // encode[field / 8]: the sRGB level of linear light field - 3 x kBias, clipped to 0..65535.
  std::uint8_t encode[std::size_t{1} << kIndexBits];
  // The same conversion for the AVX-512 kernel, when the matrix fits it.
  TWideShaper wide;
  bool wideFits = false;
};

struct TConversion {
  std::unique_ptr<void, TTransformDeleter> transform;
  std::unique_ptr<TMatrixShaper> shaper;
  TColor32 greyTable[256] = {};
  bool identity = false;
  std::string problem;
};

struct TCacheEntry {
  std::vector<std::uint8_t> profile;
  TInput input;
  std::shared_ptr<const TConversion> conversion;
};

std::mutex cacheMutex;
std::list<TCacheEntry> cache;  // most recently used first

TProfile OpenProfile(const std::uint8_t* data, std::size_t size, std::string& problem) {
  lastLcmsError.clear();
  if (size < 132 || size > 0xFFFFFFFFu) {
    problem = "damaged colour profile";
    return nullptr;
  }
  TProfile profile(cmsOpenProfileFromMemTHR(LcmsContext(), data, static_cast<cmsUInt32Number>(size)));
  if (!profile) problem = "damaged colour profile" + (lastLcmsError.empty() ? "" : " (" + lastLcmsError + ")");
  return profile;
}

TProfile SrgbProfile() {
  return TProfile(cmsCreate_sRGBProfileTHR(LcmsContext()));
}

void BuildGreyTable(cmsHPROFILE grey, TConversion& c) {
  TProfile srgb = SrgbProfile();
  std::unique_ptr<void, TTransformDeleter> t(cmsCreateTransformTHR(
      LcmsContext(), grey, TYPE_GRAY_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
  if (!t) {
    c.problem = "unusable grey colour profile";
    return;
  }
  std::uint8_t levels[256];
  std::uint8_t rgb[256 * 3];
  for (int i = 0; i < 256; ++i) levels[i] = static_cast<std::uint8_t>(i);
  cmsDoTransform(t.get(), levels, rgb, 256);
  bool identity = true;
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* p = rgb + 3 * i;
    c.greyTable[i] = Color32(p[0], p[1], p[2], 0);
    identity = identity && std::abs(p[0] - i) <= 1 && p[0] == p[1] && p[1] == p[2];
  }
  c.identity = identity;
}

// A profile that maps a grid of colours onto themselves (within a level) describes sRGB.
bool IsIdentity(cmsHTRANSFORM transform) {
  constexpr int kSteps = 9;
  std::vector<TColor32> grid;
  for (int r = 0; r < kSteps; ++r)
    for (int g = 0; g < kSteps; ++g)
      for (int b = 0; b < kSteps; ++b)
        grid.push_back(Color32(static_cast<std::uint8_t>(r * 255 / (kSteps - 1)),
                               static_cast<std::uint8_t>(g * 255 / (kSteps - 1)),
                               static_cast<std::uint8_t>(b * 255 / (kSteps - 1))));
  std::vector<TColor32> out(grid.size());
  cmsDoTransform(transform, grid.data(), out.data(), static_cast<cmsUInt32Number>(grid.size()));
  for (std::size_t i = 0; i < grid.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>(grid[i] >> shift & 0xFF);
      const int b = static_cast<int>(out[i] >> shift & 0xFF);
      if (std::abs(a - b) > 1) return false;
    }
  }
  return true;
}

bool ColorantMatrix(cmsHPROFILE profile, double m[9]) {
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                   cmsSigBlueColorantTag};
  for (int column = 0; column < 3; ++column) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[column]));
    if (xyz == nullptr) return false;
    m[column] = xyz->X;
    m[3 + column] = xyz->Y;
    m[6 + column] = xyz->Z;
  }
  return true;
}

bool Invert(const double m[9], double out[9]) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (!(std::abs(det) > 1e-9)) return false;
  out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
  out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
  out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
  out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
  out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
  out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
  out[6] = (m[3] * m[7] - m[4] * m[6]) / det;
  out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
  out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
  return true;
}

// The tables of a matrix-shaper RGB profile; null for any other kind or odd values.
std::unique_ptr<TMatrixShaper> BuildShaper(cmsHPROFILE source) {
  if (!cmsIsMatrixShaper(source)) return nullptr;
  TProfile srgb = SrgbProfile();
  double from[9], to[9], toInverse[9];
  if (!ColorantMatrix(source, from) || !ColorantMatrix(srgb.get(), to) || !Invert(to, toInverse)) {
    return nullptr;
  }
  auto s = std::make_unique<TMatrixShaper>();
  double matrix[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += toInverse[3 * r + k] * from[3 * k + c];
      if (!(std::abs(sum) < 64)) return nullptr;
      matrix[3 * r + c] = sum;
    }
  }
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  double linear[3][256];
  for (int c = 0; c < 3; ++c) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, curves[c]));
    if (curve == nullptr) return nullptr;
    for (int i = 0; i < 256; ++i) {
      const double v = std::clamp<double>(cmsEvalToneCurveFloat(curve, i / 255.0f), 0.0, 1.0);
      linear[c][i] = v;
      std::uint64_t word = 0;
      for (int k = 0; k < 3; ++k) {
        const std::int64_t field = std::llround(v * matrix[3 * k + c] * 65535) + kBias;
        // Three fields below 2^19 add up below 2^21: no carry between fields.
        if (field < 0 || field >= 2 * kBias) return nullptr;
        word |= static_cast<std::uint64_t>(field) << (kFieldBits * k);
      }
      s->packed[c][i] = word;
    }
  }
  std::uint8_t levels[(1 << (kLinearBits - kEncodeShift))];
  for (int i = 0; i < static_cast<int>(std::size(levels)); ++i) {
    const double v = static_cast<double>(i << kEncodeShift) / 65535;
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    levels[i] = static_cast<std::uint8_t>(std::lround(std::clamp(e, 0.0, 1.0) * 255));
  }
  for (std::size_t i = 0; i < std::size(s->encode); ++i) {
    const std::int64_t light = static_cast<std::int64_t>(i << kEncodeShift) - 3 * kBias;
    s->encode[i] = levels[std::clamp<std::int64_t>(light, 0, 65535) >> kEncodeShift];
  }
  s->wideFits = BuildWideShaper(linear, matrix, s->wide);
  return s;
}

void ApplyShaper(const TMatrixShaper& s, TColor32* pixels, std::size_t count) {
  if (s.wideFits && WideShaperAvailable()) {
    ApplyWideShaper(s.wide, pixels, count);
    return;
  }
  const auto& t = s.packed;
  const auto encode = [&s](std::uint64_t sum, int k) -> TColor32 {
    return s.encode[sum >> (kFieldBits * k + kEncodeShift) & kIndexMask];
  };
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Two pixels a step from one 64-bit word (the first in its low half): about a fifth
    // faster. The top field needs no mask: nothing lies above it.
    const std::uint8_t* e = s.encode;
    const auto levels = [e](std::uint64_t sum, int shift) -> std::uint64_t {
      return std::uint64_t{e[sum >> (kEncodeShift) & kIndexMask]} << (shift + 16) |
             std::uint64_t{e[sum >> (kFieldBits + kEncodeShift) & kIndexMask]} << (shift + 8) |
             std::uint64_t{e[sum >> (2 * kFieldBits + kEncodeShift)]} << shift;
    };
    for (; i + 2 <= count; i += 2) {
      std::uint64_t two;
      std::memcpy(&two, pixels + i, sizeof two);
      const std::uint64_t first = t[0][two >> 16 & 0xFF] + t[1][two >> 8 & 0xFF] + t[2][two & 0xFF];
      const std::uint64_t second = t[0][two >> 48 & 0xFF] + t[1][two >> 40 & 0xFF] + t[2][two >> 32 & 0xFF];
      two = (two & 0xFF000000FF000000u) | levels(first, 0) | levels(second, 32);
      std::memcpy(pixels + i, &two, sizeof two);
    }
  }
  for (; i < count; ++i) {
    const TColor32 p = pixels[i];
    const std::uint64_t sum = t[0][RedOf(p)] + t[1][GreenOf(p)] + t[2][BlueOf(p)];
    pixels[i] = (p & 0xFF000000u) | encode(sum, 0) << 16 | encode(sum, 1) << 8 | encode(sum, 2);
  }
}

std::shared_ptr<const TConversion> Build(const std::uint8_t* data, std::size_t size, TInput input) {
  auto c = std::make_shared<TConversion>();
  TProfile source = OpenProfile(data, size, c->problem);
  if (!source) return c;
  // As a number: a damaged header may hold a value outside the enumeration.
  const auto space = static_cast<std::uint32_t>(cmsGetColorSpace(source.get()));
  const bool ink = input == TInput::kInk || input == TInput::kInvertedInk;
  if (ink && space != cmsSigCmykData) {
    c->problem = "colour profile is not for CMYK pictures";
    return c;
  }
  if (!ink && space == cmsSigGrayData) {
    BuildGreyTable(source.get(), *c);
    return c;
  }
  if (!ink && space != cmsSigRgbData) {
    c->problem = "colour profile is not for RGB pictures";
    return c;
  }
  const cmsUInt32Number inType = input == TInput::kRgb        ? kPixelType
                                 : input == TInput::kInk      ? TYPE_CMYK_8
                                                              : TYPE_CMYK_8_REV;
  TProfile srgb = SrgbProfile();
  lastLcmsError.clear();
  c->transform.reset(cmsCreateTransformTHR(LcmsContext(), source.get(), inType, srgb.get(),
                                           kPixelType, INTENT_PERCEPTUAL,
                                           ink ? 0 : cmsFLAGS_COPY_ALPHA));
  if (!c->transform) {
    c->problem = "unusable colour profile" + (lastLcmsError.empty() ? "" : " (" + lastLcmsError + ")");
    return c;
  }
  if (!ink) {
    c->identity = IsIdentity(c->transform.get());
    if (!c->identity) c->shaper = BuildShaper(source.get());
  }
  return c;
}

std::shared_ptr<const TConversion> Conversion(const std::uint8_t* data, std::size_t size,
                                              TInput input) {
  {
    std::lock_guard lock(cacheMutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->input == input && it->profile.size() == size &&
          std::equal(it->profile.begin(), it->profile.end(), data)) {
        cache.splice(cache.begin(), cache, it);
        return it->conversion;
      }
    }
  }
  // Built outside the lock: a large CMYK profile takes a while, other jobs need not wait.
  std::shared_ptr<const TConversion> built = Build(data, size, input);
  std::lock_guard lock(cacheMutex);
  cache.push_front({std::vector<std::uint8_t>(data, data + size), input, built});
  if (cache.size() > kCachedTransforms) cache.pop_back();
  return built;
}

// An RGB conversion of count pixels in place (not for identity conversions).
void ConvertPixels(const TConversion& c, TColor32* pixels, std::size_t count) {
  if (c.shaper != nullptr) {
    ApplyShaper(*c.shaper, pixels, count);
  } else if (c.transform != nullptr) {
    // lcms2 takes at most 2^32 - 1 pixels a call.
    constexpr std::size_t kMostPerCall = std::size_t{1} << 30;
    for (std::size_t done = 0; done < count; done += kMostPerCall) {
      const std::size_t n = std::min(kMostPerCall, count - done);
      cmsDoTransform(c.transform.get(), pixels + done, pixels + done, static_cast<cmsUInt32Number>(n));
    }
  } else {
    // Grey: the readers give grey files as R = G = B; green carries the level.
    for (std::size_t i = 0; i < count; ++i) {
      pixels[i] = c.greyTable[GreenOf(pixels[i])] | (pixels[i] & 0xFF000000u);
    }
  }
}

}  // namespace

std::string ConvertToSrgb(TBitmap32& picture, const std::uint8_t* profile, std::size_t size) {
  const auto c = Conversion(profile, size, TInput::kRgb);
  if (!c->problem.empty()) return c->problem;
  if (c->identity || picture.Empty()) return {};
  const int width = picture.Width();
  ParallelRanges(0, picture.Height(), kRowsPerPart, [&](int first, int last) {
    const auto count = static_cast<std::size_t>(last - first) * static_cast<std::size_t>(width);
    ConvertPixels(*c, picture.ScanLine(first), count);
  });
  return {};
}

TSrgbRows PrepareSrgbRows(const std::uint8_t* profile, std::size_t size) {
  TSrgbRows rows;
  auto c = Conversion(profile, size, TInput::kRgb);
  rows.problem = c->problem;
  if (rows.problem.empty() && !c->identity) {
    rows.convert = [c = std::move(c)](TColor32* pixels, std::size_t count) {
      ConvertPixels(*c, pixels, count);
    };
  }
  return rows;
}

std::string InkToSrgb(const std::uint8_t* ink, std::size_t inkSize, int width, int height,
                      bool inverted, const std::uint8_t* profile, std::size_t size,
                      TBitmap32& picture) {
  if (!PictureSizeAllowed(width, height) ||
      inkSize / 4 < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return "damaged CMYK picture";
  }
  const auto c = Conversion(profile, size, inverted ? TInput::kInvertedInk : TInput::kInk);
  if (!c->problem.empty()) return c->problem;
  TBitmap32 converted;
  converted.SetSizeForOverwrite(width, height);
  cmsHTRANSFORM transform = c->transform.get();
  ParallelRanges(0, height, kRowsPerPart, [&](int first, int last) {
    const std::uint8_t* in = ink + static_cast<std::size_t>(first) * width * 4;
    TColor32* out = converted.ScanLine(first);
    const auto count = static_cast<std::size_t>(last - first) * width;
    cmsDoTransform(transform, in, out, static_cast<cmsUInt32Number>(count));
    // lcms2 leaves the output's alpha byte alone: make every pixel opaque.
    for (std::size_t i = 0; i < count; ++i) out[i] |= 0xFF000000u;
  });
  picture = std::move(converted);
  return {};
}

bool IsCmykProfile(const std::uint8_t* profile, std::size_t size) {
  std::string problem;
  TProfile p = OpenProfile(profile, size, problem);
  return p && static_cast<std::uint32_t>(cmsGetColorSpace(p.get())) == cmsSigCmykData;
}

void ClearColourTransformCache() {
  std::lock_guard lock(cacheMutex);
  cache.clear();
}

}  // namespace sw
