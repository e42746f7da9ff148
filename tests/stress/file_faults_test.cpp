// Paths that are not plain MIDI files, read by the reader itself: each is refused with its
// category, promptly, without reading more than the file holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "platform/sequencer/reader/song_reader.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/smf_builder.h"

namespace brisola::sequencer {
namespace {

class FileFaults : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch.path(name); }
  static test::Bytes song() {
    test::TrackBuilder track;
    track.noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack();
    return test::buildSmf(0, 96, {track});
  }

  test::ScratchFolder scratch{"brisola-hostile"};
};

TEST_F(FileFaults, OddPathsAreRefusedWithTheirCause) {
  ASSERT_EQ(::symlink("loop-b", path("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", path("loop-b").c_str()), 0);
  test::writeFile(path("plain.mid"), song());
  struct Row {
    std::string path;
    ReadErrorCategory category;
  };
  const std::vector<Row> rows = {
      {path("loop-a"), ReadErrorCategory::Unreadable},              // ELOOP
      {path("plain.mid/inside.mid"), ReadErrorCategory::NotFound},  // a file used as a folder
      {path(std::string(5000, 'x') + ".mid"), ReadErrorCategory::Unreadable},  // ENAMETOOLONG
      {"/dev/urandom", ReadErrorCategory::NotAFile},
      {"/proc/self/status", ReadErrorCategory::NotMidi},  // reports size 0 but is not empty
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.substr(0, 120));
    ReadResult result = readSongFile(row.path);
    EXPECT_FALSE(result.song);
    EXPECT_EQ(result.error.category, row.category) << result.error.message;
    EXPECT_FALSE(result.error.message.empty());
  }
}

TEST_F(FileFaults, AFifoWithAWriterThatNeverWritesDoesNotHang) {
  ASSERT_EQ(::mkfifo(path("fifo.mid").c_str(), 0600), 0);
  // A writer holding the pipe open: a reader that trusted it would block for ever.
  int writer = ::open(path("fifo.mid").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  auto start = std::chrono::steady_clock::now();
  ReadResult result = readSongFile(path("fifo.mid"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(result.error.category, ReadErrorCategory::NotAFile);
  ::close(writer);
}

TEST_F(FileFaults, ANameThatIsNotUtf8IsReadAsTheBytesItIs) {
  const std::string name = path("\xff\xfe bad \xc3(.mid");
  test::writeFile(name, song());
  ReadResult result = readSongFile(name);
  ASSERT_TRUE(result.song) << result.error.message;
  EXPECT_EQ(result.song->lengthMs(), 500u);
  ReadResult missing = readSongFile(path("\xff\xfe missing.mid"));
  EXPECT_EQ(missing.error.category, ReadErrorCategory::NotFound);
}

}  // namespace
}  // namespace brisola::sequencer
