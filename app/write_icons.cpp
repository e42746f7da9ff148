// Renders the program's icon drawing at each size of the desktop's icon theme:
// write_icons SVG DIR  gives DIR/<n>x<n>/apps/brisola.png for every n in kSizes.
// Each size is drawn from the vector drawing itself, never scaled from another image.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {
constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SVG DIR\n", argv[0]);
    return 2;
  }
  QSvgRenderer drawing(QString::fromLocal8Bit(argv[1]));
  if (!drawing.isValid()) {
    std::fprintf(stderr, "cannot read the icon drawing %s\n", argv[1]);
    return 1;
  }
  const QString root = QString::fromLocal8Bit(argv[2]);
  for (int size : kSizes) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    const QString dir = root + QStringLiteral("/%1x%1/apps").arg(size);
    if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/brisola.png"))) {
      std::fprintf(stderr, "cannot write the %d px icon into %s\n", size, argv[2]);
      return 1;
    }
  }
  return 0;
}
