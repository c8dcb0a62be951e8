// Writes the program icons into the folder given as argument 1: "<size>.png" for each further
// argument, and "scalable.svg". Needs no display: the icons are painted into images.
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>

#include "ui/artwork.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_icons FOLDER [SIZE...]\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/";
  QDir().mkpath(folder);
  for (int i = 2; i < argc; ++i) {
    const int size = QString(argv[i]).toInt();
    const QString path = folder + QString::number(size) + ".png";
    if (size <= 0 || !sw::MakeIcon(size).save(path)) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  QFile svg(folder + "scalable.svg");
  if (!svg.open(QIODevice::WriteOnly) || svg.write(sw::MakeIconSvg().toUtf8()) < 0) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(svg.fileName()));
    return 1;
  }
  return 0;
}
