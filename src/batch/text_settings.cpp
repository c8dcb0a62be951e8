/*
 * Moves the text overlay's settings between an ini section and the struct, and from the struct
 * onto a text layer. Load and Save mirror each other key by key, so a key added to one needs the
 * same name and conversion in the other. Line breaks change form on the way: CR LF in the struct,
 * "#CR" in the ini value, a bare CR in the layer. ApplyTo reads nothing but the struct, so the
 * fields must be filled before it runs.
 */
#include "batch/text_settings.h"

#include "base/ini_file.h"
#include "decorations/text_layer.h"

namespace sw {
namespace {

constexpr const char* kSection = "TextMain";
const QString kCR = QStringLiteral("\r");
const QString kLF = QStringLiteral("\n");

// Text crosses the ini interface as UTF-8, the encoding of both fromStdString and toStdString, so
// this and WriteText must change together.
QString ReadText(const TIniFile& ini, const char* key, const QString& def) {
  return QString::fromStdString(ini.ReadString(kSection, key, def.toStdString()));
}

void WriteText(TIniFile& ini, const char* key, const QString& value) {
  ini.WriteString(kSection, key, value.toStdString());
}

}  // namespace

void TextSettings::Load(const TIniFile& ini) {
  // A fresh object supplies the fallbacks, not *this, so a missing key resets its field instead of
  // keeping what an earlier Load left there.
  const TextSettings d;
  text = ReadText(ini, "Text", d.text).replace("#CR", kCR + kLF);
  fontName = ReadText(ini, "FontName", d.fontName);
  fontSize = ini.ReadInteger(kSection, "FontSize", d.fontSize);
  fontStyle = ReadText(ini, "FontStyle", d.fontStyle);
  // The casts keep all 32 bits: the default 0xFFFFFFFF passes through the signed integer as -1 and
  // comes back as 0xFFFFFFFF.
  fontColor =
      static_cast<TColor32>(ini.ReadInteger(kSection, "FontColor", static_cast<int>(d.fontColor)));
  fontAlpha = ini.ReadInteger(kSection, "FontAlpha", d.fontAlpha);
  align = ReadText(ini, "Align", d.align);
  offX = ini.ReadInteger(kSection, "OffX", d.offX);
  offY = ini.ReadInteger(kSection, "OffY", d.offY);
  shadow = ini.ReadBool(kSection, "Shadow", d.shadow);
  shadowColor = static_cast<TColor32>(
      ini.ReadInteger(kSection, "ShadowColor", static_cast<int>(d.shadowColor)));
  shadowAlpha = ini.ReadInteger(kSection, "ShadowAlpha", d.shadowAlpha);
  shadowOffX = ini.ReadInteger(kSection, "ShadowOffX", d.shadowOffX);
  shadowOffY = ini.ReadInteger(kSection, "ShadowOffY", d.shadowOffY);
  shadowBlur = ini.ReadInteger(kSection, "ShadowBlur", d.shadowBlur);
  smooth = ini.ReadInteger(kSection, "Smooth", d.smooth);
}

void TextSettings::Save(TIniFile& ini) const {
  // An ini value is a single line, so "a", CR LF, "b" is written as "a#CRb". The edits run on a
  // copy because replace and remove change the string in place and Save is const.
  WriteText(ini, "Text", QString(text).replace(kCR, "#CR").remove(kLF));
  WriteText(ini, "FontName", fontName);
  ini.WriteInteger(kSection, "FontSize", fontSize);
  WriteText(ini, "FontStyle", fontStyle);
  ini.WriteInteger(kSection, "FontColor", static_cast<int>(fontColor));
  ini.WriteInteger(kSection, "FontAlpha", fontAlpha);
  WriteText(ini, "Align", align);
  ini.WriteInteger(kSection, "OffX", offX);
  ini.WriteInteger(kSection, "OffY", offY);
  ini.WriteBool(kSection, "Shadow", shadow);
  ini.WriteInteger(kSection, "ShadowColor", static_cast<int>(shadowColor));
  ini.WriteInteger(kSection, "ShadowAlpha", shadowAlpha);
  ini.WriteInteger(kSection, "ShadowOffX", shadowOffX);
  ini.WriteInteger(kSection, "ShadowOffY", shadowOffY);
  ini.WriteInteger(kSection, "ShadowBlur", shadowBlur);
  ini.WriteInteger(kSection, "Smooth", smooth);
}

void TextSettings::ApplyTo(TDFLayerText& layer, int width, int height) const {
  const bool vertical = align.contains('T') || align.contains('B');
  layer.Location.Left = 0;
  layer.Location.Right = static_cast<float>(width);
  if (vertical) {
    layer.Location.Top = 0;
    layer.Location.Bottom = static_cast<float>(height);
  }
  layer.OffsetX = offX;
  layer.OffsetY = offY;
  layer.Text = QString(text).remove(kLF);
  layer.Font.Name = fontName;
  layer.Font.Size = fontSize;
  layer.Font.Alpha = fontAlpha;
  layer.Font.Color = fontColor;
  layer.Font.Style = (fontStyle.contains('B') ? TFontRec::Bold : 0) |
                     (fontStyle.contains('I') ? TFontRec::Italic : 0) |
                     (fontStyle.contains('U') ? TFontRec::Underline : 0);
  // Any positive smooth value selects level 4, not just 4 itself.
  layer.AALevel = smooth > 0 ? 4 : 0;
  // The letters come from one exclusive group each; the last one named wins as the buttons
  // were read in the order L, C, R and T, B.
  if (align.contains('L')) layer.HorzAlign = 0;
  // The order of these tests decides, not the order of letters in align: "LR" and "RL" both end
  // with 1.
  if (align.contains('C')) layer.HorzAlign = 2;
  if (align.contains('R')) layer.HorzAlign = 1;
  if (align.contains('T')) layer.VertAlign = 0;
  if (align.contains('B')) layer.VertAlign = 2;
  layer.Shadow.Enabled = shadow;
  layer.Shadow.OffsetX = shadowOffX;
  layer.Shadow.OffsetY = shadowOffY;
  layer.Shadow.Alpha = shadowAlpha;
  layer.Shadow.Color = shadowColor;
}

}  // namespace sw
