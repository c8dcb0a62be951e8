#pragma once

#include <QString>

#include "pipeline/bitmap32.h"

namespace sw {

class TIniFile;
class TDFLayerText;

// The text overlay as the section "TextMain" stores it. The defaults are those of a missing
// key.
struct TextSettings {
  QString text;  // "Text": lines ended by CR LF; stored with "#CR" for each CR
  QString fontName = QStringLiteral("Arial");
  int fontSize = 10;                 // points
  QString fontStyle;                 // "FontStyle": the letters B, I, U of the styles on
  TColor32 fontColor = 0xFFFFFFFF;   // stored as a signed integer
  int fontAlpha = 255;
  QString align = QStringLiteral("LB");  // "Align": L, C or R, then T or B
  int offX = 5;
  int offY = 5;
  bool shadow = true;
  TColor32 shadowColor = 0xFF000000;
  int shadowAlpha = 200;
  int shadowOffX = 5;
  int shadowOffY = 5;
  int shadowBlur = 3;  // kept for the file; the shadow's blur is the layer's own
  int smooth = 4;      // 4 smoothed, 0 hard edges

  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;
  bool operator==(const TextSettings&) const = default;

  // Sets the layer up for a picture of width x height: location, offsets, text, font,
  // alignment and shadow. Without a vertical letter the layer keeps its vertical extent and
  // alignment; without a horizontal one its horizontal alignment.
  void ApplyTo(TDFLayerText& layer, int width, int height) const;
};

}  // namespace sw
