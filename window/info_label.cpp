#include "window/info_label.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <climits>
#include <functional>
#include <optional>

namespace brisola::window {

namespace {

const QChar kEllipsis(0x2026);

QRect textBox(const QLabel& label) {
  return label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(),
                                       -label.margin());
}

// How many lines of text the label's box holds.
int lineCapacity(const QLabel& label) {
  const QFontMetricsF metrics(label.font(), &label);
  return std::max(1, static_cast<int>(textBox(label).height() / metrics.lineSpacing()));
}

// 'text' broken into lines of the label's width (at word boundaries where it can, anywhere in
// a long path where it must), joined with '\n'; nothing when they are more than 'maxLines'.
std::optional<QString> laidOut(const QLabel& label, const QString& text, int maxLines) {
  const QRect box = textBox(label);
  QString flat = text;
  flat.replace(QLatin1Char('\n'), QChar::LineSeparator);  // a break the text asks for
  QTextLayout layout(flat, label.font(), &label);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    if (lines.size() == maxLines) {
      layout.endLayout();
      return std::nullopt;
    }
    line.setLineWidth(box.width());
    lines << flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
  }
  layout.endLayout();
  return lines.join(QLatin1Char('\n'));
}

int lineCount(const QString& lines) { return static_cast<int>(lines.count(QLatin1Char('\n'))) + 1; }

// The longest of 'candidate(0..most)' that fits in 'maxLines', searched by halves (a longer
// candidate is never narrower); nothing when not even candidate(0) fits.
std::optional<QString> longestFitting(const QLabel& label, int maxLines, qsizetype most,
                                      const std::function<QString(qsizetype)>& candidate) {
  std::optional<QString> best = laidOut(label, candidate(0), maxLines);
  if (!best) return std::nullopt;
  qsizetype low = 0, high = most;
  while (low < high) {
    const qsizetype middle = (low + high + 1) / 2;
    if (std::optional<QString> shown = laidOut(label, candidate(middle), maxLines)) {
      best = shown;
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return best;
}

// 'path' with only 'kept' of its characters: as many from its end as its file name needs
// ('name', with its slash, and at least half), the rest from its start.
QString elidedPath(const QString& path, qsizetype name, qsizetype kept) {
  qsizetype tail = std::min(kept, std::max(name, kept - kept / 2));
  qsizetype head = kept - tail;
  // Never half of a character outside the basic plane.
  if (head > 0 && path.at(head - 1).isHighSurrogate()) --head;
  if (tail > 0 && path.at(path.size() - tail).isLowSurrogate()) --tail;
  return path.left(head) + kEllipsis + path.right(tail);
}

// 'text' in at most 'maxLines' lines, shortened as showInfo() says.
QString shortened(const QLabel& label, int maxLines, const QString& text, const QString& path,
                  qsizetype pathAt) {
  QString base = text;
  // Only folders are left out of a path: a bare file name is kept whole.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash > 0 && pathAt >= 0 && QStringView(text).mid(pathAt).startsWith(path)) {
    const qsizetype name = path.size() - slash;  // the file name and its slash
    const QString before = text.left(pathAt);
    const QString after = text.mid(pathAt + path.size());
    auto withPath = [&](qsizetype kept) {
      return before + elidedPath(path, name, name + kept) + after;
    };
    if (auto shown = longestFitting(label, maxLines, slash - 1, withPath)) return *shown;
    base = withPath(0);
  }
  auto withEnd = [&](qsizetype kept) {
    qsizetype cut = kept;
    if (cut > 0 && base.at(cut - 1).isHighSurrogate()) --cut;
    return base.left(cut) + kEllipsis;
  };
  if (auto shown = longestFitting(label, maxLines, base.size() - 1, withEnd)) return *shown;
  return QString(kEllipsis);
}

// 'text' as it is drawn in at most 'maxLines' lines: whole when it fits, else shortened.
QString drawn(const QLabel& label, int maxLines, const QString& text, const QString& path,
              qsizetype pathAt) {
  if (pathAt < 0 && !path.isEmpty()) pathAt = text.indexOf(path);
  if (std::optional<QString> whole = laidOut(label, text, maxLines)) return *whole;
  return shortened(label, maxLines, text, path, pathAt);
}

void show(QLabel& label, const QString& lines, const QString& text) {
  label.setText(lines);
  label.setToolTip(text);
  // A screen reader reads the whole message, not the lines cut to fit.
  label.setAccessibleName(text);
}

}  // namespace

void showInfo(QLabel& label, const QString& text, const QString& path, qsizetype pathAt) {
  show(label, drawn(label, lineCapacity(label), text, path, pathAt), text);
}

void showInfo(QLabel& label, const InfoText& said, const InfoText& news) {
  if (said.text.isEmpty()) {
    showInfo(label, news.text, news.path, news.pathAt);
    return;
  }
  const QString text = said.text + QLatin1Char('\n') + news.text;
  const int capacity = lineCapacity(label);
  if (std::optional<QString> whole = laidOut(label, text, capacity)) {
    show(label, *whole, text);
    return;
  }
  // The news first: all the lines it needs, but one for what was said, when there is room.
  const int newsLines =
      std::min(lineCount(*laidOut(label, news.text, INT_MAX)), std::max(1, capacity - 1));
  const QString newsDrawn = drawn(label, newsLines, news.text, news.path, news.pathAt);
  const int saidLines = capacity - lineCount(newsDrawn);
  if (saidLines < 1) {
    show(label, newsDrawn, text);
    return;
  }
  // What was said keeps the lines it began with that have room, and " …" ends the last.
  QString kept = said.text;
  const QStringList parts = said.text.split(QLatin1Char('\n'));
  if (parts.size() > saidLines)
    kept = parts.mid(0, saidLines).join(QLatin1Char('\n')) + QLatin1Char(' ') + kEllipsis;
  show(label, drawn(label, saidLines, kept, said.path, said.pathAt) + QLatin1Char('\n') + newsDrawn,
       text);
}

}  // namespace brisola::window
