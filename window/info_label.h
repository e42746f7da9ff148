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

// A text for the label, with the path in it that may be shortened (as showInfo() takes them).
struct InfoText {
  QString text;
  QString path = QString();
  qsizetype pathAt = -1;
};

// Shows 'news' on lines of its own under what the label 'said', so that the news is always
// drawn: where both do not fit, the news keeps the lines it needs but one, which is left to
// what was said, and each is shortened within its lines as showInfo() shortens a text (what
// was said keeps its first lines, " …" ending the last). The tooltip holds both whole, the
// news on the line after. With nothing said, this is showInfo() of the news.
void showInfo(QLabel& label, const InfoText& said, const InfoText& news);

}  // namespace brisola::window
