#include "decorations/text_layer.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "decorations/box_blur.h"
#include "base/error.h"

namespace sw {
namespace {

// Qt's font machinery is shared by every thread that draws glyphs: batch jobs on their
// workers and the windows on theirs. Every use of it here holds this lock.
std::recursive_mutex& GlyphMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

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

// Coverage of one line, 0..255 per pixel, for a window of its text cell.
struct TCoverage {
  int x = 0, y = 0;  // the window's place in the cell
  int width = 0, height = 0;
  std::vector<std::uint8_t> values;
};

// Blends coverage into picture, the cell's top-left at (x, y); clipped.
void BlendCoverage(TBitmap32& picture, int x, int y, const TCoverage& cov, TColor32 color) {
  const unsigned alpha = AlphaOf(color);
  const TColor32 rgb = color & 0x00FFFFFFu;
  const int left = x + cov.x, top = y + cov.y;
  const int c0 = std::max(0, -left), c1 = std::min(cov.width, picture.Width() - left);
  const int r0 = std::max(0, -top), r1 = std::min(cov.height, picture.Height() - top);
  for (int row = r0; row < r1; ++row) {
    TColor32* dst = picture.ScanLine(top + row) + left;
    const std::uint8_t* v = cov.values.data() + static_cast<std::size_t>(row) * cov.width;
    for (int col = c0; col < c1; ++col) {
      if (v[col] == 0) continue;
      const unsigned a = (v[col] * alpha + 127) / 255;
      dst[col] = BlendOver(rgb | (a << 24), dst[col]);
    }
  }
}

// The glyphs of the line, drawn aliased with the cell's top-left at the origin, for the window
// [cx, cx + cw) x [cy, cy + ch) of the cell, at scale times the size.
QImage RenderMask(const QFont& font, const QString& line, int cx, int cy, int cw, int ch,
                  int scale) {
  QImage mask(cw * scale, ch * scale, QImage::Format_Alpha8);
  mask.fill(0);
  QPainter painter(&mask);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 0, 255));
  painter.translate(-cx * scale, -cy * scale);
  painter.drawText(QPointF(0, QFontMetrics(font).ascent()), line);
  return mask;
}

// Averages every kSuper x kSuper block of the enlarged mask into out (cw values a row) at
// column offset.
void ReduceMask(const QImage& big, int cw, int ch, std::uint8_t* out, int outStride) {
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
    std::uint8_t* row = out + static_cast<std::ptrdiff_t>(y) * outStride;
    for (int x = 0; x < cw; ++x) {
      // 256 samples of 0 or 255: the mean, rounded.
      row[x] = static_cast<std::uint8_t>((sums[static_cast<std::size_t>(x)] + 128) / 256);
    }
  }
}

// Coverage of the window [cx0, cx1) x [cy0, cy1) of the line's cell. Level 0 keeps hard edges
// (0 or full); above 0 the glyphs are drawn kSuper times larger without smoothing and each
// block is averaged, which gives graded edges.
TCoverage LineCoverage(const TFontRec& font, const QString& line, int aaLevel, int cx0, int cy0,
                       int cx1, int cy1) {
  TCoverage cov{cx0, cy0, std::max(0, cx1 - cx0), std::max(0, cy1 - cy0), {}};
  if (cov.width == 0 || cov.height == 0) return cov;
  cov.values.assign(static_cast<std::size_t>(cov.width) * cov.height, 0);
  if (aaLevel <= 0) {
    const QImage mask =
        RenderMask(MakeFont(font, 1, false), line, cx0, cy0, cov.width, cov.height, 1);
    for (int row = 0; row < cov.height; ++row) {
      const uchar* p = mask.constScanLine(row);
      std::uint8_t* v = cov.values.data() + static_cast<std::size_t>(row) * cov.width;
      for (int col = 0; col < cov.width; ++col) v[col] = p[col] >= 128 ? 255 : 0;
    }
    return cov;
  }
  const QFont big = MakeFont(font, kSuper, false);
  for (int tx = cx0; tx < cx1; tx += kTileColumns) {
    const int cw = std::min(kTileColumns, cx1 - tx);
    const QImage mask = RenderMask(big, line, tx, cy0, cw, cov.height, kSuper);
    ReduceMask(mask, cw, cov.height, cov.values.data() + (tx - cx0), cov.width);
  }
  return cov;
}

// The line's text cell: its advance, with room for slant and overhang past it, by its height.
QSize CellSize(const TFontRec& font, const QString& line) {
  const QFontMetrics metrics(MakeFont(font, 1, true));
  return {metrics.horizontalAdvance(line) + metrics.height() / 2, metrics.height()};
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
  const std::lock_guard lock(GlyphMutex());
  return QFontMetrics(MakeFont(font, 1, true)).horizontalAdvance(line);
}

int TextHeight(const TFontRec& font, const QString&) {
  const std::lock_guard lock(GlyphMutex());
  return QFontMetrics(MakeFont(font, 1, true)).height();
}

void DrawTextLine(TBitmap32& picture, const TFontRec& font, int x, int y, const QString& line,
                  TColor32 color, int aaLevel) {
  if (line.isEmpty() || AlphaOf(color) == 0) return;
  const std::lock_guard lock(GlyphMutex());
  const QSize cell = CellSize(font, line);
  // Only the part of the cell inside the picture is rendered.
  const TCoverage cov = LineCoverage(font, line, aaLevel, std::max(0, -x), std::max(0, -y),
                                     std::min(cell.width(), picture.Width() - x),
                                     std::min(cell.height(), picture.Height() - y));
  BlendCoverage(picture, x, y, cov, color);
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
  if (!layer.Text.isEmpty()) block.lines = layer.Text.split(QChar(13));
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
  const std::lock_guard lock(GlyphMutex());
  TDFLayer::Redraw();
  const int aw = Bitmap.Width(), ah = Bitmap.Height();
  const TTextBlock block = MeasureTextBlock(*this);
  const auto lh = block.lineHeight;
  // Text and shadow draw the same glyphs: each line is rendered once.
  std::vector<TCoverage> glyphs;
  std::vector<int> widths;
  for (const QString& line : block.lines) {
    const QSize cell = CellSize(Font, line);
    glyphs.push_back(line.isEmpty()
                         ? TCoverage{}
                         : LineCoverage(Font, line, AALevel, 0, 0, cell.width(), cell.height()));
    widths.push_back(TextWidth(Font, line));
  }

  if (Shadow.Enabled) {
    TBitmap32 ps(block.shadowWidth, block.shadowHeight, Shadow.Color & 0x00FFFFFFu);
    const TColor32 c = WithAlpha(Shadow.Color, Shadow.Alpha);
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
      const int tw = widths[k];
      const int x = HorzAlign == 1   ? ps.Width() - tw
                    : HorzAlign == 2 ? (ps.Width() - tw) / 2
                                     : Shadow.OffsetX;
      if (AlphaOf(c) != 0) {
        BlendCoverage(ps, x, 4 + static_cast<int>(k) * lh + Shadow.OffsetY, glyphs[k], c);
      }
    }
    if (Shadow.Blur > 0) BoxBlur(ps, Shadow.Blur, 3);
    Bitmap.DrawOver(PlaceX(HorzAlign, aw, ps.Width(), OffsetX),
                    PlaceY(VertAlign, ah, ps.Height(), OffsetY), ps);
  }

  TBitmap32 pt(block.textWidth, block.textHeight, Font.Color & 0x00FFFFFFu);
  const TColor32 c = WithAlpha(Font.Color, Font.Alpha);
  const int s = Shadow.Enabled ? Shadow.OffsetX : 0;
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    const int tw = widths[k];
    const int x = HorzAlign == 1   ? pt.Width() - tw - s
                  : HorzAlign == 2 ? (pt.Width() - tw) / 2 - s
                                   : 0;
    if (AlphaOf(c) != 0) BlendCoverage(pt, x, static_cast<int>(k) * lh, glyphs[k], c);
  }
  Bitmap.DrawOver(PlaceX(HorzAlign, aw, pt.Width(), OffsetX),
                  PlaceY(VertAlign, ah, pt.Height(), OffsetY), pt);
}

}  // namespace sw
