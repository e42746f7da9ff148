/*
 * Paints one note design at several sizes by scaling a single set of coordinates, and packs the
 * images into a QIcon.
 */
#include "window/window_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace brisola::window {

namespace {

QImage drawIcon(int size, bool smooth) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, smooth);
  painter.scale(size / 32.0, size / 32.0);  // drawn on a 32-unit grid

  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);

  const QColor green(0, 255, 0);
  painter.setBrush(green);
  // The origin moves to the head's centre so that the tilt turns it in place; without the restore,
  // the stem and flag would be shifted and tilted too.
  painter.save();  // the note head, tilted
  painter.translate(12, 23);
  painter.rotate(-20);
  painter.drawEllipse(QRectF(-5.5, -4, 11, 8));
  painter.restore();
  painter.drawRect(QRectF(15.5, 6, 2.5, 17));  // the stem
  QPainterPath flag;
  flag.moveTo(18, 6);
  flag.cubicTo(20, 10, 26, 11, 24, 19);
  flag.cubicTo(23, 14, 21, 13, 18, 12);
  flag.closeSubpath();
  painter.drawPath(flag);
  // Ends painting before the return, while the painter, declared after the image, would otherwise
  // still be active on it.
  painter.end();
  return image;
}

}  // namespace

std::vector<QImage> iconImages() {
  return {drawIcon(32, true), drawIcon(32, false), drawIcon(16, true)};
}

QIcon windowIcon() {
  QIcon icon;
  for (const QImage& image : iconImages()) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

}  // namespace brisola::window
