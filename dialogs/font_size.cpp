#include "dialogs/font_size.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "platform/runtime/conversions.h"

namespace brisola::dialogs {
namespace {

// 72 ÷ dpi in double precision, as the first step of both conversions.
double pointsPerDot(int32_t dpi) {
  if (dpi == 0) throw runtime::DivisionByZeroError();
  return 72.0 / dpi;
}

// Rounds half to even (the default rounding direction, which nothing here changes).
double roundHalfEven(double value) {
  const int previous = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value);
  std::fesetround(previous);
  return rounded;
}

}  // namespace

int32_t fontHeightFromSize(int16_t size, int32_t dpi) {
  const double height = roundHalfEven(size / pointsPerDot(dpi));
  if (!(height >= std::numeric_limits<int32_t>::min() &&
        height <= std::numeric_limits<int32_t>::max()))
    throw runtime::OverflowError();
  return static_cast<int32_t>(height);
}

int16_t fontSizeFromHeight(int32_t height, int32_t dpi) {
  const double size = std::fabs(roundHalfEven(pointsPerDot(dpi) * height));
  if (!(size <= std::numeric_limits<int16_t>::max())) throw runtime::OverflowError();
  return static_cast<int16_t>(size);
}

}  // namespace brisola::dialogs
