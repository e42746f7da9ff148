// The desktop's icon is rendered from app/icons/brisola.svg, the window's icon is drawn by
// window/window_icon.cpp: the two must stay one picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>

#include "tests/support/row_name.h"
#include "window/window_icon.h"

namespace {

QImage renderDrawing(int size) {
  QSvgRenderer drawing(QStringLiteral(BRISOLA_SOURCE_DIR "/app/icons/brisola.svg"));
  EXPECT_TRUE(drawing.isValid());
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  drawing.render(&painter, QRectF(0, 0, size, size));
  return image;
}

// The largest difference of any channel of any pixel, and how many pixels differ by more
// than an edge's anti-aliasing could explain.
struct Difference {
  int largest = 0;
  int pixelsOverTolerance = 0;
};

Difference compare(const QImage& a, const QImage& b, int tolerance) {
  Difference difference;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int channel =
          std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      difference.largest = std::max(difference.largest, channel);
      if (channel > tolerance) ++difference.pixelsOverTolerance;
    }
  }
  return difference;
}

struct IconSize {
  const char* name;
  size_t windowImage;  // index into iconImages()
  int size;
};

void PrintTo(const IconSize& row, std::ostream* out) { *out << row.name; }

class IconDrawing : public testing::TestWithParam<IconSize> {};

TEST_P(IconDrawing, WindowIconMatchesTheDesktopsDrawing) {
  const IconSize& row = GetParam();
  const QImage window = brisola::window::iconImages().at(row.windowImage);
  ASSERT_EQ(window.size(), QSize(row.size, row.size));
  const QImage desktop = renderDrawing(row.size);
  const Difference difference = compare(window, desktop, 24);
  EXPECT_EQ(difference.pixelsOverTolerance, 0) << "largest difference " << difference.largest;
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconDrawing,
                         testing::Values(IconSize{"full_colour_32", 0, 32},
                                         IconSize{"small_16", 2, 16}),
                         brisola::test::rowName);

}  // namespace
