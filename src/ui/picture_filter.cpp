/*
 * Fills both kinds of entry in one pass over PictureFormats(): each format's lower-case patterns
 * make its own filter and are also gathered for the entry prepended at the end.
 */
#include "ui/picture_filter.h"

#include <QCoreApplication>

#include "pipeline/formats/format_table.h"

namespace sw {

QStringList PictureFileFilters() {
  QStringList all;
  QStringList filters;
  for (const TPictureFormat& format : PictureFormats()) {
    QStringList own;
    for (const std::string& ext : format.extensions) {
      own << "*" + QString::fromStdString(ext).toLower();
    }
    all << own;
    filters << QString::fromUtf8(format.name) + " (" + own.join(' ') + ")";
  }
  filters.prepend(QCoreApplication::translate("sw", "All pictures") + " (" + all.join(' ') + ")");
  return filters;
}

}  // namespace sw
