#include "decorations/text_layer.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "batch/string_op.h"
#include "decorations/box_blur.h"
#include "pipeline/error.h"

namespace sw {
namespace {

// Smoothing draws the glyphs this many times larger and averages each block back to a pixel.
constexpr int kSuper = 16;
// Columns of the enlarged rendering done at once; bounds its memory for long lines.
constexpr int kTileColumns = 256;
// Sizes beyond this many pixels are held there; no picture shows more.
constexpr int kMaxFontPixels = 1000;

int FontPixels(const TFontRec& f) {
  // Points at a fixed 96 dots per inch, so the result does not depend on the screen.
  const long pixels = std::lround(f.Size * 96.0 / 72.0);
  return static_cast<int>(std::clamp<long>(pixels, 1, kMaxFontPixels));
}

QFont MakeFont(const TFontRec& f, int scale, bool smooth) {
  if (qGuiApp == nullptr) throw Error("Text cannot be drawn without a running application");
  QFont font(f.Name);
  font.setPixelSize(FontPixels(f) * scale);
  font.setBold((f.Style & TFontRec::Bold) != 0);
  font.setItalic((f.Style & TFontRec::Italic) != 0);
  font.setUnderline((f.Style & TFontRec::Underline) != 0);
  font.setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
  return font;
}

TColor32 WithAlpha(TColor32 color, int alpha) {
  return (color & 0x00FFFFFFu) | (TColor32(std::clamp(alpha, 0, 255)) << 24);
}

// Blends coverage (0..255 per pixel, width x height) into picture at (x, y).
void BlendCoverage(TBitmap32& picture, int x, int y, const std::uint8_t* coverage, int stride,
                   int width, int height, TColor32 color) {
  const unsigned alpha = AlphaOf(color);
  const TColor32 rgb = color & 0x00FFFFFFu;
  for (int row = 0; row < height; ++row) {
    TColor32* dst = picture.ScanLine(y + row) + x;
    const std::uint8_t* cov = coverage + static_cast<std::size_t>(row) * stride;
    for (int col = 0; col < width; ++col) {
      if (cov[col] == 0) continue;
      const unsigned a = (cov[col] * alpha + 127) / 255;
      dst[col] = BlendOver(rgb | (a << 24), dst[col]);
    }
  }
}

// Coverage of the cell window [cx, cx + cw) x [cy, cy + ch) of the line, drawn with its cell's
// top-left at the origin, at scale times the size.
QImage RenderCoverage(const QFont& font, const QString& line, int cx, int cy, int cw, int ch,
                      int scale, bool smooth) {
  QImage mask(cw * scale, ch * scale, QImage::Format_Alpha8);
  mask.fill(0);
  QPainter painter(&mask);
  painter.setRenderHint(QPainter::Antialiasing, smooth);
  painter.setRenderHint(QPainter::TextAntialiasing, smooth);
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 0, 255));
  painter.translate(-cx * scale, -cy * scale);
  painter.drawText(QPointF(0, QFontMetrics(font).ascent()), line);
  return mask;
}

// Averages every kSuper x kSuper block of the enlarged coverage into one value.
std::vector<std::uint8_t> ReduceCoverage(const QImage& big, int cw, int ch) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(cw) * ch);
  std::vector<unsigned> sums(static_cast<std::size_t>(cw));
  for (int y = 0; y < ch; ++y) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int sy = 0; sy < kSuper; ++sy) {
      const uchar* src = big.constScanLine(y * kSuper + sy);
      for (int x = 0; x < cw; ++x) {
        const uchar* block = src + x * kSuper;
        unsigned s = 0;
        for (int sx = 0; sx < kSuper; ++sx) s += block[sx];
        sums[static_cast<std::size_t>(x)] += s;
      }
    }
    for (int x = 0; x < cw; ++x) {
      out[static_cast<std::size_t>(y) * cw + x] =
          static_cast<std::uint8_t>((sums[static_cast<std::size_t>(x)] + 128) / 256);
    }
  }
  return out;
}

}  // namespace

TDFLayer::TDFLayer() {
  Bitmap.SetSize(128, 128);
  Location = {0, 0, 128, 128};
}

void TDFLayer::Redraw() {
  const auto w = static_cast<int>(std::max(0.0f, Location.Right - Location.Left));
  const auto h = static_cast<int>(std::max(0.0f, Location.Bottom - Location.Top));
  Bitmap.SetSize(w, h);
  Bitmap.Clear(0);
  NeedsRedraw = false;
}

int TextWidth(const TFontRec& font, const QString& line) {
  return QFontMetrics(MakeFont(font, 1, true)).horizontalAdvance(line);
}

int TextHeight(const TFontRec& font, const QString&) {
  return QFontMetrics(MakeFont(font, 1, true)).height();
}

void DrawTextLine(TBitmap32& picture, const TFontRec& font, int x, int y, const QString& line,
                  TColor32 color, int aaLevel) {
  if (line.isEmpty() || AlphaOf(color) == 0) return;
  const bool smooth = aaLevel > 0;
  const QFont small = MakeFont(font, 1, smooth);
  const QFontMetrics metrics(small);
  // Slant and overhang may reach past the advance; the picture clips what lies beyond.
  const int cellWidth = metrics.horizontalAdvance(line) + metrics.height() / 2;
  const int cellHeight = metrics.height();
  // Only the part of the cell inside the picture is rendered.
  const int cx0 = std::max(0, -x), cy0 = std::max(0, -y);
  const int cx1 = std::min(cellWidth, picture.Width() - x);
  const int cy1 = std::min(cellHeight, picture.Height() - y);
  if (cx0 >= cx1 || cy0 >= cy1) return;
  const int ch = cy1 - cy0;
  if (!smooth) {
    QImage mask = RenderCoverage(small, line, cx0, cy0, cx1 - cx0, ch, 1, false);
    // Hard edges whatever the rasteriser did: coverage is 0 or full.
    for (int row = 0; row < mask.height(); ++row) {
      uchar* p = mask.scanLine(row);
      for (int col = 0; col < mask.width(); ++col) p[col] = p[col] >= 128 ? 255 : 0;
    }
    BlendCoverage(picture, x + cx0, y + cy0, mask.constBits(),
                  static_cast<int>(mask.bytesPerLine()), mask.width(), ch, color);
    return;
  }
  const QFont big = MakeFont(font, kSuper, true);
  for (int tx = cx0; tx < cx1; tx += kTileColumns) {
    const int cw = std::min(kTileColumns, cx1 - tx);
    const QImage mask = RenderCoverage(big, line, tx, cy0, cw, ch, kSuper, true);
    const std::vector<std::uint8_t> coverage = ReduceCoverage(mask, cw, ch);
    BlendCoverage(picture, x + tx, y + cy0, coverage.data(), cw, cw, ch, color);
  }
}

int PlaceX(int horzAlign, int aw, int pw, int offsetX) {
  switch (horzAlign) {
    case 1:
      return aw - pw - offsetX;
    case 2:
      return (aw - pw) / 2;  // halves truncate toward zero
    default:
      return offsetX;
  }
}

int PlaceY(int vertAlign, int ah, int ph, int offsetY) {
  switch (vertAlign) {
    case 1:
      return (ah - ph) / 2;
    case 2:
      return ah - ph - offsetY;
    default:
      return offsetY;
  }
}

TTextBlock MeasureTextBlock(const TDFLayerText& layer) {
  TTextBlock block;
  StringOp.Split(layer.Text, QString(), QString(QChar(13)), block.lines);
  const QFontMetrics metrics(MakeFont(layer.Font, 1, true));
  block.lineHeight = metrics.height();  // the extent of "Wg": ascent and descent
  const auto n = static_cast<int>(block.lines.size());
  block.height = static_cast<double>(block.lineHeight) * n - 1;
  for (const QString& line : block.lines) {
    block.width = std::max<double>(block.width, metrics.horizontalAdvance(line + "  "));
  }
  const TShadowRec& s = layer.Shadow;
  if (s.Enabled) {
    // Four times the blur radius across, but only the radius plus one downward.
    block.width += s.OffsetX + 4.0 * s.Blur;
    block.height += s.OffsetY + s.Blur + 1.0;
  }
  // Negative offsets may take a short block below nothing; a picture is never negative.
  block.textWidth = std::max(0, static_cast<int>(block.width + 0.5));
  block.textHeight = std::max(0, static_cast<int>(block.height + 0.5));
  if (s.Enabled) {
    block.shadowWidth = block.textWidth;
    block.shadowHeight = std::max(0, static_cast<int>(block.height + 4));
  }
  return block;
}

TDFLayerText::TDFLayerText() {
  if (qGuiApp != nullptr) Redraw();  // the defaults, once
}

void TDFLayerText::Redraw() {
  if (!NeedsRedraw) return;
  TDFLayer::Redraw();
  const int aw = Bitmap.Width(), ah = Bitmap.Height();
  const TTextBlock block = MeasureTextBlock(*this);
  const auto lh = block.lineHeight;

  if (Shadow.Enabled) {
    TBitmap32 ps(block.shadowWidth, block.shadowHeight, Shadow.Color & 0x00FFFFFFu);
    const TColor32 c = WithAlpha(Shadow.Color, Shadow.Alpha);
    for (int k = 0; k < block.lines.size(); ++k) {
      const QString& line = block.lines[k];
      const int tw = TextWidth(Font, line);
      const int x = HorzAlign == 1   ? ps.Width() - tw
                    : HorzAlign == 2 ? (ps.Width() - tw) / 2
                                     : Shadow.OffsetX;
      DrawTextLine(ps, Font, x, 4 + k * lh + Shadow.OffsetY, line, c, AALevel);
    }
    if (Shadow.Blur > 0) BoxBlur(ps, Shadow.Blur, 3);
    Bitmap.DrawOver(PlaceX(HorzAlign, aw, ps.Width(), OffsetX),
                    PlaceY(VertAlign, ah, ps.Height(), OffsetY), ps);
  }

  TBitmap32 pt(block.textWidth, block.textHeight, Font.Color & 0x00FFFFFFu);
  const TColor32 c = WithAlpha(Font.Color, Font.Alpha);
  const int s = Shadow.Enabled ? Shadow.OffsetX : 0;
  for (int k = 0; k < block.lines.size(); ++k) {
    const QString& line = block.lines[k];
    const int tw = TextWidth(Font, line);
    const int x = HorzAlign == 1   ? pt.Width() - tw - s
                  : HorzAlign == 2 ? (pt.Width() - tw) / 2 - s
                                   : 0;
    DrawTextLine(pt, Font, x, k * lh, line, c, AALevel);
  }
  Bitmap.DrawOver(PlaceX(HorzAlign, aw, pt.Width(), OffsetX),
                  PlaceY(VertAlign, ah, pt.Height(), OffsetY), pt);
}

}  // namespace sw
