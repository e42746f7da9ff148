// Writes the program's icon images as PNG files for the desktop's icon theme:
// write_icons DIR  gives DIR/16x16/apps/brisola.png and DIR/32x32/apps/brisola.png.
#include <QDir>
#include <QImage>
#include <cstdio>

#include "window/window_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const auto images = brisola::window::iconImages();
  // The full-colour 32 and the 16; the flat-colour 32 is for low colour depths only.
  for (const QImage* image : {&images[0], &images[2]}) {
    const QString size = QStringLiteral("%1x%1").arg(image->width());
    const QString dir = root + QStringLiteral("/") + size + QStringLiteral("/apps");
    if (!QDir().mkpath(dir) || !image->save(dir + QStringLiteral("/brisola.png"))) {
      std::fprintf(stderr, "cannot write the %s icon into %s\n", qPrintable(size), argv[1]);
      return 1;
    }
  }
  return 0;
}
