#pragma once
// The program's icon: a green eighth note on a black tile, the colours of the information
// label. Drawn in code; the desktop's icons are rendered from app/icons/brisola.svg, which a test
// keeps the same picture.
// Any thread (QImage only); windowIcon() needs the application object.

#include <QIcon>
#include <QImage>
#include <vector>

namespace brisola::window {

// The icon's three images: 32 × 32 in full colour, 32 × 32 in a few flat colours (no
// anti-aliasing, for low colour depths), and 16 × 16.
std::vector<QImage> iconImages();

QIcon windowIcon();

}  // namespace brisola::window
