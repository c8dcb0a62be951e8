#include "ui/option_settings.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "base/ini_file.h"

namespace sw {
namespace {

// What a window frame takes above the inside before the window is shown and its frame known.
constexpr int kTitleBarAllowance = 32;

}  // namespace

void ReadWindowBounds(const TIniFile& ini, std::string_view section, QWidget& window) {
  const int w = ini.ReadInteger(section, "Width", window.width());
  const int h = ini.ReadInteger(section, "Height", window.height());
  const int top = ini.ReadInteger(section, "Top", window.y());
  const int left = ini.ReadInteger(section, "Left", window.x());
  const bool placed = ini.ValueExists(section, "Left") || ini.ValueExists(section, "Top");
  QRect bounds(placed ? std::clamp(left, -8192, 16384) : window.x(),
               placed ? std::clamp(top, -8192, 16384) : window.y(), std::clamp(w, 100, 8192),
               std::clamp(h, 100, 8192));
  // The screen the window will show on: the one under its saved middle, else its own.
  QScreen* screen = placed ? QGuiApplication::screenAt(bounds.center()) : nullptr;
  if (screen == nullptr) screen = window.screen();
  const bool stored = placed || ini.ValueExists(section, "Width") || ini.ValueExists(section, "Height");
  if (screen != nullptr && stored) {
    // The frame is known once the window was shown; before, a title bar's worth is left.
    QSize frame = window.frameGeometry().size() - window.size();
    if (!window.isVisible() || frame.isEmpty()) frame = QSize(0, kTitleBarAllowance);
    const QRect fitted = FitToScreen(bounds, frame, screen->availableGeometry());
    // Unplaced windows keep the place the window system gives them.
    bounds = placed ? fitted : QRect(bounds.topLeft(), fitted.size());
  }
  window.resize(bounds.size());
  if (placed) window.move(bounds.topLeft());
}

QRect FitToScreen(const QRect& bounds, const QSize& frame, const QRect& available) {
  if (available.isEmpty()) return bounds;
  const int width = std::max(1, std::min(bounds.width(), available.width() - frame.width()));
  const int height = std::max(1, std::min(bounds.height(), available.height() - frame.height()));
  const int outerWidth = width + frame.width();
  const int outerHeight = height + frame.height();
  const int x = std::clamp(bounds.x(), available.left(),
                           std::max(available.left(), available.right() + 1 - outerWidth));
  const int y = std::clamp(bounds.y(), available.top(),
                           std::max(available.top(), available.bottom() + 1 - outerHeight));
  return QRect(x, y, width, height);
}

void WriteWindowBounds(TIniFile& ini, std::string_view section, const QWidget& window) {
  ini.WriteInteger(section, "Width", window.width());
  ini.WriteInteger(section, "Height", window.height());
  ini.WriteInteger(section, "Top", window.y());
  ini.WriteInteger(section, "Left", window.x());
}

}  // namespace sw
