// The information label at the sizes it has at 96, 144 and 192 dpi: every text is shown as
// plain text within the box, whole in the tooltip, and shortened so that it still reads.
#include "window/info_label.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include "window/frmmain_controls.h"
#include "window/twips.h"

using brisola::window::showInfo;
using brisola::window::twipsToPixels;

namespace {

const QString kEllipsis = QString(QChar(0x2026));

// A deep path of Japanese folders, longer than the label can show.
QString deepPath() {
  QString path = "/home/user";
  for (int i = 0; i < 12; ++i) path += QString::fromUtf8("/音楽のフォルダ %1").arg(i);
  return path + "/a song.mid";
}

struct Text {
  const char* name;
  QString text;
  QString path;
  bool fits;  // shown whole
};

std::vector<Text> texts() {
  const QString deep = deepPath();
  const QString reason =
      "The file is not a valid MIDI file: No note or other MIDI message could be read from its "
      "tracks: there is nothing to play.";
  return {
      {"a short path", "/music/song.mid", "/music/song.mid", true},
      {"markup", "<h1>loud.mid</h1> &amp;", "<h1>loud.mid</h1> &amp;", true},
      {"a name of one long word", QString(60, 'x') + ".mid", QString(60, 'x') + ".mid", true},
      {"a deep path", deep, deep, false},
      {"an error naming a deep path", "cannot open " + deep + ": " + reason, deep, false},
      {"a long message", reason + " " + reason, QString(), false},
  };
}

class InfoLabel : public ::testing::TestWithParam<int> {
 protected:
  // The label as the window builds it, at the size and font size it has at 'dpi'.
  void SetUp() override {
    controls_.build(&form_);
    label_ = controls_.lblInfo;
    const int dpi = GetParam();
    label_->setGeometry(twipsToPixels(120, dpi), 0, twipsToPixels(3735, dpi),
                        twipsToPixels(615, dpi));
    QFont font = label_->font();
    font.setPixelSize(qRound(9.75 * dpi / 72));
    label_->setFont(font);
    form_.resize(twipsToPixels(3975, dpi), twipsToPixels(1575, dpi));
  }

  // The rows of the label's image that hold any of the text's green.
  std::pair<int, int> inkRows() {
    const QImage image = label_->grab().toImage();
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel.green() > 100 && pixel.red() < 100) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    return {top, bottom};
  }

  QWidget form_;
  brisola::window::FrmmainControls controls_;
  QLabel* label_ = nullptr;
};

TEST_P(InfoLabel, ShowsEveryTextWithinItsBoxAndWholeInTheTooltip) {
  const QRect box = label_->contentsRect();
  const QFontMetrics metrics(label_->font(), label_);
  for (const Text& t : texts()) {
    SCOPED_TRACE(t.name);
    showInfo(*label_, t.text, t.path);
    const QString shown = label_->text();
    EXPECT_EQ(label_->textFormat(), Qt::PlainText);
    EXPECT_EQ(label_->toolTip(), t.text);
    const QStringList lines = shown.split('\n');
    EXPECT_LE(lines.size() * metrics.lineSpacing(), box.height()) << shown.toStdString();
    for (const QString& line : lines)
      EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), box.width()) << line.toStdString();
    // What is drawn stays inside the box, clear of its edges: nothing is cut off.
    const auto [top, bottom] = inkRows();
    EXPECT_GT(top, box.top()) << shown.toStdString();
    EXPECT_LT(bottom, box.bottom()) << shown.toStdString();

    QString oneLine = shown;
    oneLine.remove('\n');
    if (t.fits) {
      EXPECT_EQ(oneLine, t.text);
      continue;
    }
    EXPECT_TRUE(oneLine.contains(kEllipsis)) << oneLine.toStdString();
    EXPECT_LT(oneLine.size(), t.text.size());
    // It still reads: it begins as the text begins, and a path keeps its file name.
    const QString start =
        (t.path.isEmpty() ? t.text : t.text.left(t.text.indexOf(t.path))).left(10);
    EXPECT_TRUE(oneLine.startsWith(start)) << oneLine.toStdString();
    if (!t.path.isEmpty()) {
      EXPECT_TRUE(oneLine.contains("/a song.mid")) << oneLine.toStdString();
    }
  }
}

TEST_P(InfoLabel, APathShortensInItsFoldersBeforeTheTextLosesItsEnd) {
  const QString deep = deepPath();
  showInfo(*label_, deep, deep);
  QString shown = label_->text().remove('\n');
  EXPECT_TRUE(shown.startsWith("/home/user/")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("/a song.mid")) << shown.toStdString();

  showInfo(*label_, "cannot open " + deep + ": it is gone.", deep);
  shown = label_->text().remove('\n');
  EXPECT_TRUE(shown.startsWith("cannot open ")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("/a song.mid: it is gone.")) << shown.toStdString();
}

// A file name is never cut: names of 1 to 12 letters, bare and at the end of deep folders,
// in an error too long for the box.
TEST_P(InfoLabel, AFileNameInAShortenedErrorKeepsEveryLetter) {
  const QString reason =
      "The file is not a valid MIDI file: No note or other MIDI message could be read from its "
      "tracks: there is nothing to play at all.";
  const QString letters = "bootmidi.mid";
  for (qsizetype length = 1; length <= letters.size(); ++length) {
    const QString name = letters.right(length);
    for (const QString& path : {name, deepPath() + "/" + name}) {
      SCOPED_TRACE(path.toStdString());
      const QString text = "cannot open " + path + ": " + reason;
      showInfo(*label_, text, path, 12);
      const QString shown = label_->text().remove('\n');
      const QString wanted = path == name ? "cannot open " + name + ": " : "/" + name + ": ";
      EXPECT_TRUE(shown.contains(wanted)) << shown.toStdString();
      EXPECT_EQ(label_->toolTip(), text);
    }
  }
}

// Only the path where the text names it is shortened: a path that is a blank, or that the
// reason happens to repeat, leaves the rest of the text alone.
TEST_P(InfoLabel, OnlyTheNamedPathIsShortened) {
  const QString reason = QString("the long reason says it again and again ").repeated(4);
  struct Case {
    const char* what;
    QString path;
  } cases[] = {{"a blank", " "}, {"a deep path", deepPath()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString text = "cannot open " + c.path + ": " + reason + c.path;
    showInfo(*label_, text, c.path, 12);
    const QString shown = label_->text().remove('\n');
    EXPECT_LE(shown.count(kEllipsis), 2) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("cannot open ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(": the long reason says")) << shown.toStdString();
  }
}

// News under what the label says is always drawn, whole when it fits in the lines it may take,
// and what was said keeps a line of its own that still reads.
TEST_P(InfoLabel, NewsUnderWhatTheLabelSaysIsAlwaysDrawn) {
  const QString deep = deepPath();
  const QString notice = "no sound output: retrying";
  const QString refusal = "cannot open " + deep +
                          ": The file is not a valid MIDI file: This is not a MIDI file: it "
                          "does not start with MThd.";
  struct Case {
    const char* what;
    QString said, path, news, newsPath;
    QString firstLine;  // how the first line drawn starts
    bool newsWhole;     // the news is drawn whole on the last line
  } cases[] = {
      {"a path and a notice", "/music/song.mid", "/music/song.mid", notice, "", "/music/song.mid",
       true},
      {"two lines and a notice", "/music/song.mid\nleft out: missing.mid, gone.mid",
       "/music/song.mid", notice, "", "/music/song.mid", true},
      {"a deep path and a notice", deep, deep, notice, "", "/home/user/", true},
      {"a long message and a notice", "cannot open " + deep + ": it is gone.", deep, notice, "",
       "cannot open ", true},
      {"a path and a refusal", "/music/song.mid", "/music/song.mid", refusal, deep,
       "/music/song.mid", false},
      {"a deep path and a refusal", deep, deep, refusal, deep, "/home/user/", false},
  };
  const QRect box = label_->contentsRect();
  const QFontMetrics metrics(label_->font(), label_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    showInfo(*label_, {c.said, c.path}, {c.news, c.newsPath});
    const QString whole = c.said + '\n' + c.news;
    EXPECT_EQ(label_->toolTip(), whole);
    EXPECT_EQ(label_->accessibleName(), whole);
    const QStringList lines = label_->text().split('\n');
    ASSERT_GE(lines.size(), 2) << label_->text().toStdString();
    EXPECT_LE(lines.size() * metrics.lineSpacing(), box.height()) << label_->text().toStdString();
    for (const QString& line : lines)
      EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), box.width()) << line.toStdString();
    EXPECT_TRUE(lines.front().startsWith(c.firstLine)) << lines.front().toStdString();
    if (c.path.contains("/a song.mid")) {
      EXPECT_TRUE(lines.front().contains("/a song.mid")) << lines.front().toStdString();
    }
    if (c.newsWhole) {
      EXPECT_EQ(lines.back(), c.news);
    } else {
      const QString news = lines.mid(1).join("");  // what was said keeps one line
      EXPECT_TRUE(news.startsWith("cannot open ")) << news.toStdString();
      EXPECT_TRUE(news.contains("/a song.mid: ")) << news.toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, InfoLabel, ::testing::Values(96, 144, 192),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

}  // namespace
