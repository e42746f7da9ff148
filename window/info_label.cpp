#include "window/info_label.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <functional>
#include <optional>

namespace brisola::window {

namespace {

const QChar kEllipsis(0x2026);

// 'text' broken into lines of the label's width (at word boundaries where it can, anywhere in
// a long path where it must), joined with '\n'; nothing when they are more than fit.
std::optional<QString> laidOut(const QLabel& label, const QString& text) {
  const QRect box = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(),
                                                  -label.margin());
  const QFontMetricsF metrics(label.font(), &label);
  const int maxLines = std::max(1, static_cast<int>(box.height() / metrics.lineSpacing()));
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

// The longest of 'candidate(0..most)' that fits, searched by halves (a longer candidate is
// never narrower); nothing when not even candidate(0) fits.
std::optional<QString> longestFitting(const QLabel& label, qsizetype most,
                                      const std::function<QString(qsizetype)>& candidate) {
  std::optional<QString> best = laidOut(label, candidate(0));
  if (!best) return std::nullopt;
  qsizetype low = 0, high = most;
  while (low < high) {
    const qsizetype middle = (low + high + 1) / 2;
    if (std::optional<QString> shown = laidOut(label, candidate(middle))) {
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

QString shortened(const QLabel& label, const QString& text, const QString& path, qsizetype pathAt) {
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
    if (auto shown = longestFitting(label, slash - 1, withPath)) return *shown;
    base = withPath(0);
  }
  auto withEnd = [&](qsizetype kept) {
    qsizetype cut = kept;
    if (cut > 0 && base.at(cut - 1).isHighSurrogate()) --cut;
    return base.left(cut) + kEllipsis;
  };
  if (auto shown = longestFitting(label, base.size() - 1, withEnd)) return *shown;
  return QString(kEllipsis);
}

}  // namespace

void showInfo(QLabel& label, const QString& text, const QString& path, qsizetype pathAt) {
  const std::optional<QString> whole = laidOut(label, text);
  if (pathAt < 0 && !path.isEmpty()) pathAt = text.indexOf(path);
  label.setText(whole ? *whole : shortened(label, text, path, pathAt));
  label.setToolTip(text);
  // A screen reader reads the whole message, not the lines cut to fit.
  label.setAccessibleName(text);
}

}  // namespace brisola::window
