// Files handed to the running player through its media controls' object, off the bus: names
// that are not UTF-8 reach their files and their URLs name them, and one call is bounded.
// The real window, player and sequencer on the offline output.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStringList>

#include "platform/desktop/file_arguments.h"
#include "platform/desktop/mpris_service.h"
#include "tests/window/song_file.h"
#include "tests/window/window_fixture.h"

namespace {

using brisola::desktop::fileUriFromPath;
using brisola::desktop::kMostHandedFiles;
using brisola::desktop::kMostHandedPathBytes;

// Each test starts with a four-second song already playing and a service built directly on the
// window, so openHandedFiles is called as a plain method.
class HandOver : public brisola::test::WindowFixture {
 protected:
  HandOver() : WindowFixture("brisola-handover") {}

  void SetUp() override {
    WindowFixture::SetUp();
    song_ = (dir_ / "song.mid").string();
    brisola::test::writeHeldNoteSong(song_, 4);
    start({song_});
    // Waiting for the first play here gives the tests a known count: the next song to play makes
    // it 2.
    ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
    service_ = std::make_unique<brisola::desktop::MprisService>(*window_);
  }
  // The service was built on the window, so it goes before the fixture's own teardown.
  void TearDown() override {
    service_.reset();
    WindowFixture::TearDown();
  }

  // Reads the tooltip because it holds the whole text, while the label itself may show a shortened
  // one.
  std::string label() {
    return window_->findChild<QLabel*>(QStringLiteral("lblInfo"))->toolTip().toStdString();
  }
  QString url() { return service_->metadata(window_->playerState()).value("xesam:url").toString(); }

  std::string song_;
  std::unique_ptr<brisola::desktop::MprisService> service_;
};

// The byte E9 followed by a dot is not valid UTF-8, so the raw name would not survive a QString.
// The URI is plain ASCII, with that byte written as %E9, and so carries it unchanged.
TEST_F(HandOver, ANameThatIsNotUtf8PlaysAndItsUrlNamesIt) {
  const std::string latin1 = (dir_ / "caf\xe9.mid").string();
  brisola::test::writeHeldNoteSong(latin1, 2);
  const QString uri = QString::fromStdString(fileUriFromPath(latin1));
  ASSERT_TRUE(uri.endsWith("/caf%E9.mid")) << uri.toStdString();

  EXPECT_TRUE(service_->openHandedFiles({uri}).isEmpty());
  EXPECT_EQ(window_->playerState().path, latin1);
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 2; })) << label();
  EXPECT_EQ(url(), uri) << "the URL is made of the name's bytes";
  EXPECT_EQ(brisola::desktop::localPathFromUri(url().toStdString()), latin1);

  start({latin1});  // as a first launch
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; })) << label();
  EXPECT_EQ(url(), uri);
}

TEST_F(HandOver, OneCallIsBoundedAndPastItsLimitsChangesNothing) {
  const std::string gone = (dir_ / "gone").string();
  // The cases sit on both sides of each limit. The longest path taken is kMostHandedPathBytes - 1
  // bytes in all, since the padding subtracts the length of "gone". A case counts as taken when no
  // refusal comes back, even though none of its files exist.
  struct Case {
    const char* what;
    QStringList files;
    bool taken;
  } cases[] = {
      {"the most files, none there", QStringList(kMostHandedFiles, QString::fromStdString(gone)),
       true},
      {"one file too many", QStringList(kMostHandedFiles + 1, QString::fromStdString(gone)), false},
      {"a path as long as the system allows",
       {QString::fromStdString(gone + std::string(kMostHandedPathBytes - 1 - gone.size(), 'x'))},
       true},
      {"a path too long",
       {QString::fromStdString(gone + std::string(kMostHandedPathBytes, 'x'))},
       false},
      {"a URI of a path too long",
       {QString::fromStdString(fileUriFromPath(gone + std::string(kMostHandedPathBytes, '%')))},
       false},
      {"a megabyte of text", {QString(1 << 20, 'x')}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = label();
    // The trace keeps growing from case to case, so only entries from this mark on belong to this
    // call.
    const size_t mark = trace_.size();
    const QString refusal = service_->openHandedFiles(c.files);
    EXPECT_EQ(refusal.isEmpty(), c.taken) << refusal.toStdString();
    if (c.taken) {
      // rfind from position 0 tests for a prefix, so the padded path matches too. The song's line
      // must come first again in each taken case.
      EXPECT_EQ(label().rfind(song_ + "\ncannot open " + gone, 0), 0u) << label().substr(0, 200);
      EXPECT_LT(label().size(), 5000u) << "a few named, the rest counted";
    } else {
      EXPECT_EQ(label(), before);
    }
    EXPECT_EQ(std::count(trace_.begin() + mark, trace_.end(), "stop midifile "), 0);
    EXPECT_EQ(window_->playerState().path, song_) << "what plays plays on";
  }
}

}  // namespace
