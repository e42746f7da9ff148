#pragma once
// Twips (1/1440 inch) to pixels at a logical resolution: 15 twips a pixel at 96 dpi.

namespace brisola::window {

constexpr int twipsToPixels(int twips, int logicalDpi) {
  return (twips * logicalDpi + 720) / 1440;  // rounded to the nearest pixel
}

}  // namespace brisola::window
