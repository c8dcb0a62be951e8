/*
 * Carries the frame settings between the ini file, the FrameSettings fields and the FrameOptions
 * used for computing. Load and Save must agree on sections and keys, and Options and From mirror
 * each other field by field. Only the unit changes shape: two flags on the settings side, one enum
 * value on the other. TFrameWidths is separate and holds the sizes computed last.
 */
#include "batch/frame_settings.h"

#include "base/ini_file.h"
#include "batch/settings_values.h"

namespace sw {
namespace {

// Section names in the stored file: after renaming one, Load would no longer find values saved
// earlier and would fall back to the defaults.
constexpr const char* kMain = "FrameMain";
constexpr const char* kBig = "Frame0";
constexpr const char* kSmall = "Frame1";

}  // namespace

void FrameSettings::Load(const TIniFile& ini) {
  // Fallbacks come from a fresh object, so a missing key gives the default and not whatever this
  // object held before.
  const FrameSettings d;
  inside = ini.ReadBool(kMain, "Inside", d.inside);
  transValue = ini.ReadInteger(kMain, "TransValue", d.transValue);
  transValueSmall = ini.ReadInteger(kMain, "TransValueSmall", d.transValueSmall);
  blur = ini.ReadBool(kMain, "Blur", d.blur);
  blurValue = ini.ReadInteger(kMain, "BlurValue", d.blurValue);
  bigFrame = ini.ReadBool(kMain, "BigFrame", d.bigFrame);
  smallFrame = ini.ReadBool(kMain, "SmallFrame", d.smallFrame);
  inPixel = ini.ReadBool(kMain, "InPixel", d.inPixel);
  inPercent = ini.ReadBool(kMain, "InPercent", d.inPercent);
  // When the file has both set, percent wins. Without this line Options would choose pixels, as it
  // tests inPixel first.
  if (inPercent) inPixel = false;  // checking one button releases the other
  // Colors are stored as signed integers, so a 32-bit value with its top bit set, such as
  // 0xFF000000, stands in the file as -16777216; the outer cast turns it back.
  bigColor = static_cast<TColor32>(ini.ReadInteger(kBig, "Color", static_cast<int>(d.bigColor)));
  bigTop = ReadDecimal(ini, kBig, "Top", d.bigTop);
  bigLeft = ReadDecimal(ini, kBig, "Left", d.bigLeft);
  bigRight = ReadDecimal(ini, kBig, "Right", d.bigRight);
  bigBottom = ReadDecimal(ini, kBig, "Bottom", d.bigBottom);
  smallColor =
      static_cast<TColor32>(ini.ReadInteger(kSmall, "Color", static_cast<int>(d.smallColor)));
  smallTop = ReadDecimal(ini, kSmall, "Top", d.smallTop);
  smallLeft = ReadDecimal(ini, kSmall, "Left", d.smallLeft);
  smallRight = ReadDecimal(ini, kSmall, "Right", d.smallRight);
  smallBottom = ReadDecimal(ini, kSmall, "Bottom", d.smallBottom);
  smallDistance = ReadDecimal(ini, kSmall, "Distance", d.smallDistance);
}

// Writes each key that Load reads, even when the value equals its default, so a saved file does
// not depend on later changes to the defaults.
void FrameSettings::Save(TIniFile& ini) const {
  ini.WriteBool(kMain, "Inside", inside);
  ini.WriteInteger(kMain, "TransValue", transValue);
  ini.WriteInteger(kMain, "TransValueSmall", transValueSmall);
  ini.WriteBool(kMain, "Blur", blur);
  ini.WriteInteger(kMain, "BlurValue", blurValue);
  ini.WriteBool(kMain, "BigFrame", bigFrame);
  ini.WriteBool(kMain, "SmallFrame", smallFrame);
  ini.WriteBool(kMain, "InPixel", inPixel);
  ini.WriteBool(kMain, "InPercent", inPercent);
  ini.WriteInteger(kBig, "Color", static_cast<int>(bigColor));
  WriteDecimal(ini, kBig, "Top", bigTop);
  WriteDecimal(ini, kBig, "Left", bigLeft);
  WriteDecimal(ini, kBig, "Right", bigRight);
  WriteDecimal(ini, kBig, "Bottom", bigBottom);
  ini.WriteInteger(kSmall, "Color", static_cast<int>(smallColor));
  WriteDecimal(ini, kSmall, "Top", smallTop);
  WriteDecimal(ini, kSmall, "Left", smallLeft);
  WriteDecimal(ini, kSmall, "Right", smallRight);
  WriteDecimal(ini, kSmall, "Bottom", smallBottom);
  WriteDecimal(ini, kSmall, "Distance", smallDistance);
}

FrameOptions FrameSettings::Options() const {
  FrameOptions o;
  o.inside = inside;
  o.blur = blur;
  o.blurRadius = blurValue;
  o.bigFrame = bigFrame;
  o.bigAlpha = transValue;
  o.bigColor = bigColor;
  o.smallFrame = smallFrame;
  o.smallAlpha = transValueSmall;
  o.smallColor = smallColor;
  // Neither flag gives None. Both can be set only when the fields were filled by something other
  // than Load or From, and then pixels win.
  o.unit = inPixel ? TFrameUnit::Pixel : inPercent ? TFrameUnit::Percent : TFrameUnit::None;
  o.bigLeft = bigLeft;
  o.bigTop = bigTop;
  o.bigRight = bigRight;
  o.bigBottom = bigBottom;
  o.smallLeft = smallLeft;
  o.smallTop = smallTop;
  o.smallRight = smallRight;
  o.smallBottom = smallBottom;
  o.smallDistance = smallDistance;
  return o;
}

// The reverse of Options: a unit of None clears both flags, which Options turns into None again.
FrameSettings FrameSettings::From(const FrameOptions& o) {
  FrameSettings s;
  s.inside = o.inside;
  s.blur = o.blur;
  s.blurValue = o.blurRadius;
  s.bigFrame = o.bigFrame;
  s.transValue = o.bigAlpha;
  s.bigColor = o.bigColor;
  s.smallFrame = o.smallFrame;
  s.transValueSmall = o.smallAlpha;
  s.smallColor = o.smallColor;
  s.inPixel = o.unit == TFrameUnit::Pixel;
  s.inPercent = o.unit == TFrameUnit::Percent;
  s.bigLeft = o.bigLeft;
  s.bigTop = o.bigTop;
  s.bigRight = o.bigRight;
  s.bigBottom = o.bigBottom;
  s.smallLeft = o.smallLeft;
  s.smallTop = o.smallTop;
  s.smallRight = o.smallRight;
  s.smallBottom = o.smallBottom;
  s.smallDistance = o.smallDistance;
  return s;
}

// The previous sizes go into each computation and are then replaced, so the result may depend on
// earlier calls. The returned reference points at last_, and the next call changes what it shows;
// copy it to keep it.
const FrameSizes& TFrameWidths::Compute(const FrameOptions& options, int width, int height) {
  last_ = ComputeFrameSizes(options, width, height, last_);
  return last_;
}

}  // namespace sw
