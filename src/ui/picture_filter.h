#pragma once

#include <QStringList>

namespace sw {

// The open dialog's name filters, from the picture format table: "All pictures (...)" with
// every readable extension first, then one entry per format ("WebP (*.webp)").
QStringList PictureFileFilters();

}  // namespace sw
