/*
 * Checks text layers from measuring to drawing. MeasureTextBlock splits the text and gives the
 * size of the text and its shadow, PlaceX and PlaceY turn an alignment and offset into a position,
 * and Redraw renders the result into the layer's own bitmap, sized after Location. Redraw acts
 * only while NeedsRedraw is set and clears it afterwards, so a test has to set the flag again
 * after each change. Expected sizes are built from measured font metrics, since glyph sizes depend
 * on the installed fonts.
 */
#include "decorations/text_layer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <cstdlib>
#include <set>

#include "../gui_application.h"
#include "decorations/box_blur.h"

namespace sw {
namespace {

// Glyphs need a QGuiApplication; the plain suite has none of its own.
class TextLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureGuiApplication(); }

  // A layer over a w x h picture, as the text window sets it up.
  static TDFLayerText Layer(int w, int h, const QString& text) {
    // Size and style are fixed here so that measurements do not hang on the font defaults; callers
    // adjust the other fields before asking for a redraw.
    TDFLayerText layer;
    layer.Location = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    layer.Text = text;
    layer.Font.Size = 20;
    layer.Font.Style = 0;
    return layer;
  }

  // A capital and a letter with a descender span the full line, so the height does not depend on
  // the text being drawn.
  static int Lh(const TFontRec& font) { return TextHeight(font, "Wg"); }
};

TEST_F(TextLayer, LinesAndBlockHeight) {
  struct Case {
    QString text;
    int lines;
  };
  // A carriage return separates lines, and one at the end opens a further empty line, so a lone
  // return counts as two lines. An empty text has none.
  const Case cases[] = {
      {"", 0}, {"Hello", 1}, {"Hello\rWorld", 2}, {"Hello\rWorld\r", 3}, {"\r", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const TDFLayerText layer = Layer(400, 300, c.text);
    const TTextBlock block = MeasureTextBlock(layer);
    EXPECT_EQ(block.lines.size(), c.lines);
    const int lh = Lh(layer.Font);
    EXPECT_GT(lh, 10);
    EXPECT_EQ(block.lineHeight, lh);
    // Without a shadow: lh x n - 1 (an empty text gives 0 x 0).
    EXPECT_EQ(block.textHeight, std::max(0, lh * c.lines - 1));
    EXPECT_EQ(block.shadowWidth, 0);
  }
}

TEST_F(TextLayer, WidthIsTheWidestLineWithTwoSpaces) {
  const TDFLayerText layer = Layer(400, 300, "ab\rlonger line\rx");
  const TTextBlock block = MeasureTextBlock(layer);
  EXPECT_EQ(block.textWidth, TextWidth(layer.Font, "longer line  "));
  // Makes sure trailing spaces count towards a measured width; if they did not, the check above
  // could not tell whether they were added.
  EXPECT_GT(TextWidth(layer.Font, "longer line  "), TextWidth(layer.Font, "longer line"));
}

TEST_F(TextLayer, ShadowAllowances) {
  for (const QString& text : {QString("Hello"), QString("Hello\rWorld")}) {
    SCOPED_TRACE(text.toStdString());
    TDFLayerText layer = Layer(400, 300, text);
    layer.Shadow.Enabled = true;
    layer.Shadow.Blur = 3;
    layer.Shadow.OffsetX = 5;
    layer.Shadow.OffsetY = 5;
    const TTextBlock block = MeasureTextBlock(layer);
    const int n = static_cast<int>(block.lines.size());
    // The widest line is measured with its two added spaces; the second word counts only when the
    // text has a second line.
    const int widest =
        std::max(TextWidth(layer.Font, "Hello  "), n > 1 ? TextWidth(layer.Font, "World  ") : 0);
    EXPECT_EQ(block.textWidth, widest + 17);
    EXPECT_EQ(block.shadowWidth, widest + 17);
    // With a shadow the height starts from the full line heights, without the 1 taken off
    // otherwise. For this blur and offset the shadow is 4 taller than the text block, while both
    // widths are equal.
    EXPECT_EQ(block.textHeight, block.lineHeight * n + 8);
    EXPECT_EQ(block.shadowHeight, block.lineHeight * n + 12);
  }
}

TEST_F(TextLayer, Placement) {
  // A 30 and a 111 pixel picture in 100 pixels with offset 5; halves truncate toward zero.
  struct Case {
    int align, size, x, y;
  };
  // Codes 1 and 2 swap meaning between the axes: right and centre for x, middle and bottom for y.
  // The far side gives 100 - 30 - 5 = 65, and centring gives (100 - 30) / 2 = 35 without the
  // offset. For 111 pixels, -11 / 2 is -5 where rounding down would give -6.
  const Case cases[] = {
      {0, 30, 5, 5},     {1, 30, 65, 35},   {2, 30, 35, 65},  // x: left, right, centre
      {1, 111, -16, -5}, {2, 111, -5, -16},                   // y: top, middle, bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.align << " " << c.size);
    EXPECT_EQ(PlaceX(c.align, 100, c.size, 5), c.x);
    EXPECT_EQ(PlaceY(c.align, 100, c.size, 5), c.y);
  }
}

// The bounding box of the pixels with any alpha.
QRect Covered(const TBitmap32& p) {
  // Starts as a null rectangle, which united() ignores, so a fully transparent picture yields an
  // empty result.
  QRect r;
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) {
      if (AlphaOf(p.Pixel(x, y)) != 0) r = r.united(QRect(x, y, 1, 1));
    }
  }
  return r;
}

TEST_F(TextLayer, DefaultsOfTheTextWindowSitFiveFromBottomLeft) {
  TDFLayerText layer = Layer(300, 200, "Hello");
  // Code 2 is the bottom edge for the vertical alignment; the horizontal one keeps its default,
  // which is the left.
  layer.VertAlign = 2;
  layer.OffsetX = 5;
  layer.OffsetY = 5;
  layer.Font.Color = 0xFFFF0000;
  layer.NeedsRedraw = true;
  layer.Redraw();
  EXPECT_FALSE(layer.NeedsRedraw);
  ASSERT_EQ(layer.Bitmap.Width(), 300);
  const TTextBlock block = MeasureTextBlock(layer);
  const QRect ink = Covered(layer.Bitmap);
  ASSERT_FALSE(ink.isEmpty());
  // P_t spans y 200 - 5 - height .. 195; the ink lies inside, starting near its left edge.
  EXPECT_GE(ink.top(), 195 - block.textHeight);
  // QRect counts its bottom row as part of itself, so the last inked row is 194 at most.
  EXPECT_LT(ink.bottom(), 195);
  EXPECT_GE(ink.left(), 5);
  EXPECT_LE(ink.left(), 8);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      const TColor32 c = layer.Bitmap.Pixel(x, y);
      // Soft edge pixels keep the full red and carry their coverage in alpha alone, so the colour
      // is not darkened towards the edge.
      if (AlphaOf(c) != 0) ASSERT_EQ(c & 0x00FFFFFF, 0xFF0000u);
    }
  }
}

TEST_F(TextLayer, HardAndGradedEdges) {
  for (int level : {0, 4}) {
    SCOPED_TRACE(level);
    TDFLayerText layer = Layer(200, 60, "Wave");
    layer.AALevel = level;
    // An opaque font leaves coverage as the only source of alpha, so a value between 0 and 255 can
    // come only from a softened edge.
    layer.Font.Alpha = 255;
    layer.NeedsRedraw = true;
    layer.Redraw();
    std::set<int> alphas;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 200; ++x) alphas.insert(AlphaOf(layer.Bitmap.Pixel(x, y)));
    }
    EXPECT_TRUE(alphas.count(255));
    if (level == 0) {
      EXPECT_EQ(alphas, (std::set<int>{0, 255}));
    } else {
      EXPECT_GT(alphas.size(), 10u);  // partial coverage along the edges
    }
  }
}

TEST_F(TextLayer, ShadowIsBlurredAndOffsetBelowTheText) {
  TDFLayerText layer = Layer(300, 200, "Hello");
  layer.VertAlign = 2;
  layer.Font.Alpha = 0;  // only the shadow shows
  layer.Shadow.Enabled = true;
  layer.Shadow.Alpha = 255;
  layer.Shadow.Blur = 0;
  layer.NeedsRedraw = true;
  layer.Redraw();
  const QRect sharp = Covered(layer.Bitmap);
  std::set<int> sharpAlphas;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) sharpAlphas.insert(AlphaOf(layer.Bitmap.Pixel(x, y)));
  }
  // Blur is the only setting that changes between the two drawings, so a larger box can come only
  // from it. The flag must be set again because the first redraw cleared it.
  layer.Shadow.Blur = 3;
  layer.NeedsRedraw = true;
  layer.Redraw();
  const QRect soft = Covered(layer.Bitmap);
  ASSERT_FALSE(sharp.isEmpty());
  EXPECT_TRUE(soft.contains(sharp));  // the blur spreads the shadow
  EXPECT_GT(soft.width(), sharp.width());
  EXPECT_EQ(layer.Bitmap.Pixel(soft.center().x(), soft.center().y()) & 0x00FFFFFF, 0u);
}

TEST_F(TextLayer, EmptyTextDrawsNothing) {
  for (bool shadow : {false, true}) {
    SCOPED_TRACE(shadow);
    TDFLayerText layer = Layer(100, 50, "");
    layer.Shadow.Enabled = shadow;
    layer.NeedsRedraw = true;
    layer.Redraw();
    // The bitmap still takes the size of Location; only its pixels stay clear, with a shadow
    // enabled as well.
    EXPECT_EQ(layer.Bitmap, TBitmap32(100, 50));
  }
}

TEST_F(TextLayer, RedrawOnlyWhenAsked) {
  TDFLayerText layer = Layer(100, 50, "Hi");
  // Set explicitly, so the test does not depend on the flag's default.
  layer.NeedsRedraw = false;
  layer.Redraw();
  EXPECT_EQ(layer.Bitmap.Width(), 128);  // the creation size stays
  layer.NeedsRedraw = true;
  layer.Redraw();
  EXPECT_EQ(layer.Bitmap.Width(), 100);
  EXPECT_EQ(layer.Bitmap.Height(), 50);
}

TEST_F(TextLayer, CentredLineWiderThanThePictureIsClipped) {
  TDFLayerText layer = Layer(20, 30, "A long line of text wider than the picture");
  // Centring a line wider than the picture gives a negative start, as with the 111 pixel case in
  // Placement, so the text runs over both sides. The bitmap must keep the picture's width and
  // still show the middle part.
  layer.HorzAlign = 2;
  layer.AALevel = 4;
  layer.NeedsRedraw = true;
  layer.Redraw();
  EXPECT_FALSE(Covered(layer.Bitmap).isEmpty());
  EXPECT_EQ(layer.Bitmap.Width(), 20);
}

}  // namespace
}  // namespace sw
