#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "decorations/layers.h"
#include "pipeline/bitmap32.h"

namespace sw {

// A bitmap layer with a redraw step: whoever changes the layer's fields sets NeedsRedraw and
// calls Redraw. Scales with the view and starts at 128 x 128.
class TDFLayer : public TBitmapLayer {
 public:
  TDFLayer();

  bool NeedsRedraw = true;

  // Sizes the bitmap to the location, clears it to transparent and clears NeedsRedraw.
  virtual void Redraw();
};

// Font of the text layer; Size in points, converted to pixels at 96 dots per inch.
struct TFontRec {
  enum : std::uint8_t { Bold = 1, Italic = 2, Underline = 4 };

  QString Name = QStringLiteral("Arial");
  std::int32_t Size = 16;
  TColor32 Color = 0xFFFFFFFF;  // its own alpha is ignored
  std::int32_t Alpha = 255;
  std::uint8_t Style = Bold;
};

struct TShadowRec {
  bool Enabled = false;
  TColor32 Color = 0xFF000000;  // its own alpha is ignored
  std::int32_t OffsetX = 10;
  std::int32_t OffsetY = 10;
  std::int32_t Alpha = 128;
  std::int32_t Blur = 3;  // box blur radius, 3 passes; 0 means none
};

// Lines of text with an optional blurred drop shadow, drawn into the layer's own bitmap.
// Drawing text needs a QGuiApplication.
class TDFLayerText : public TDFLayer {
 public:
  TDFLayerText();

  TShadowRec Shadow;
  TFontRec Font;
  QString Text = QStringLiteral("Text");  // lines separated by a single CR
  std::uint8_t HorzAlign = 0;             // 0 left, 1 right, 2 centre
  std::uint8_t VertAlign = 0;             // 0 top, 1 middle, 2 bottom
  std::int32_t OffsetY = 0;
  std::int32_t OffsetX = 0;
  std::int32_t AALevel = 4;  // 0 hard edges, 4 smoothed

  void Redraw() override;
};

// The measurements of a text block, as the layer uses them.
struct TTextBlock {
  QStringList lines;
  int lineHeight = 0;  // text extent height of "Wg"
  double width = 0;    // widest line followed by two spaces, plus the shadow allowance
  double height = 0;   // lh x n - 1, plus the shadow allowance
  int textWidth = 0, textHeight = 0;      // P_t
  int shadowWidth = 0, shadowHeight = 0;  // P_s (0 x 0 without shadow)
};
TTextBlock MeasureTextBlock(const TDFLayerText& layer);

// Where a work picture of pw x ph goes inside an area of aw x ah.
int PlaceX(int horzAlign, int aw, int pw, int offsetX);
int PlaceY(int vertAlign, int ah, int ph, int offsetY);

// Draws one line of text into picture with its text cell's top-left at (x, y): the colour's
// red, green and blue at coverage x the colour's alpha, merged with the "over" rule. aaLevel 0
// gives hard edges (coverage 0 or full); above 0 the glyphs are drawn 16 times larger and
// reduced by 16 in each direction.
void DrawTextLine(TBitmap32& picture, const TFontRec& font, int x, int y, const QString& line,
                  TColor32 color, int aaLevel);

// The width and height of a line's text cell in that font.
int TextWidth(const TFontRec& font, const QString& line);
int TextHeight(const TFontRec& font, const QString& line);

}  // namespace sw
