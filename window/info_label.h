#pragma once
// What the information label says. The label shows plain text in a fixed box of two or three
// lines; a text that does not fit is shortened so that it still reads, and the whole text is
// always in the label's tooltip. UI thread only.

#include <QLabel>
#include <QString>

namespace brisola::window {

// Shows 'text' in 'label', broken into the lines that fit its width. Where the lines do not
// fit its height, 'path' (the part of 'text' that starts at 'pathAt', or at the first
// mention of it when 'pathAt' is negative) loses the middle of its folders first, keeping
// the file name whole, and then the text loses its end; "…" marks what is left out.
void showInfo(QLabel& label, const QString& text, const QString& path = QString(),
              qsizetype pathAt = -1);

}  // namespace brisola::window
