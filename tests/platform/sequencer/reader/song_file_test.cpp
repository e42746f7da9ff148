// readSongFile: what it refuses before reading a byte, and that it reads real files.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/platform/sequencer/reader/song_test_helpers.h"
#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

namespace fs = std::filesystem;

// Writes small songs, one dense large song and odd file-system entries into a scratch folder,
// hands their paths to readSongFile and checks the ReadResult that comes back. Where a song is
// expected, a test looks at its length, tracks or stored parts; where a refusal is expected, at
// the error's category and mostly also a phrase of its message. googletest builds a new fixture
// for each test, so no test may count on a file another one wrote.
class SongFile : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return scratch_.path(name); }
  // One beat of 96 ticks with no tempo event: at MIDI's default of 120 beats a minute it lasts 500
  // ms, which ReadsAPlainFileAndAnRmidFile expects of it both bare and wrapped.
  static test::Bytes validSong() {
    return test::buildSmf(
        0, 96, {test::TrackBuilder().noteOn(0, 0, 60, 90).noteOff(96, 0, 60).endOfTrack()});
  }
  brisola::test::ScratchFolder scratch_{"brisola_song_file"};
};

TEST_F(SongFile, ReadsAPlainFileAndAnRmidFile) {
  test::writeFile(path("song.mid"), validSong());
  test::writeFile(path("song.rmi"), test::wrapRmid(validSong()));
  for (const char* name : {"song.mid", "song.rmi"}) {
    ReadResult result = readSongFile(path(name));
    ASSERT_TRUE(result.song) << result.error.message;
    EXPECT_EQ(result.song->lengthMs(), 500u);
  }
}

TEST_F(SongFile, ReadsTheDemoSong) {
  ReadResult result = readSongFile(BRISOLA_SOURCE_DIR "/assets/demo.mid");
  ASSERT_TRUE(result.song) << result.error.message;
  EXPECT_EQ(result.song->trackCount(), 5u);
  // In bars of four beats, 32 beats of 600 ms make 19200 ms and 16 beats of 60000 / 112 ms make
  // about 8571 ms.
  EXPECT_EQ(result.song->lengthMs(), 27771u);  // 8 bars at 100 bpm, 4 at 112
  EXPECT_EQ(store(*result.song).toleratedFaults(), 0u);
}

// The file's bytes are handed back as the build goes past them: every track of megabytes must
// still be read whole, as from the same bytes in memory.
TEST_F(SongFile, ReadsALargeFileAsTheSameBytesInMemory) {
  const test::Bytes bytes = test::denseSong(900'000, 3);
  test::writeFile(path("large.mid"), bytes);
  ReadResult fromFile = readSongFile(path("large.mid"));
  ASSERT_TRUE(fromFile.song) << fromFile.error.message;
  const SongParts& file = store(*fromFile.song).parts();
  const std::shared_ptr<const Song> fromMemory = readOk(bytes);
  const SongParts& memory = store(*fromMemory).parts();
  // This must stop the test on a mismatch: the memcmp below takes its length from the file's count
  // alone and would run past a shorter array.
  ASSERT_EQ(file.noteCount, memory.noteCount);
  EXPECT_EQ(std::memcmp(file.notes.get(), memory.notes.get(), file.noteCount * sizeof(NoteRecord)),
            0);
  // With both ends given, std::equal also fails on different lengths, so the setup events need no
  // count check first.
  EXPECT_TRUE(std::equal(
      file.setup.begin(), file.setup.end(), memory.setup.begin(), memory.setup.end(),
      [](const SetupEvent& a, const SetupEvent& b) { return std::memcmp(&a, &b, sizeof a) == 0; }));
  EXPECT_EQ(fromFile.song->lengthFrames(), fromMemory->lengthFrames());
}

TEST_F(SongFile, RefusesWhatIsNotAReadableFile) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directory(path("folder"));
  struct Row {
    std::string path;
    ReadErrorCategory category;
  };
  // A missing parent folder and an empty path count as NotFound; what exists but is no regular
  // file is NotAFile.
  std::vector<Row> rows = {
      {path("missing.mid"), ReadErrorCategory::NotFound},
      {path("missing/inside.mid"), ReadErrorCategory::NotFound},
      {"", ReadErrorCategory::NotFound},
      {path("folder"), ReadErrorCategory::NotAFile},
      {path("fifo"), ReadErrorCategory::NotAFile},  // no writer: a blocking open would hang
      {"/dev/zero", ReadErrorCategory::NotAFile},   // endless: reading it would never finish
      {"/dev/null", ReadErrorCategory::NotAFile},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    ReadResult result = readSongFile(row.path);
    EXPECT_FALSE(result.song);
    EXPECT_EQ(result.error.category, row.category);
    EXPECT_FALSE(result.error.message.empty());
  }
}

TEST_F(SongFile, RefusesAFileAboveTheSizeLimitWithoutReadingIt) {
  { test::writeFile(path("huge.mid"), validSong()); }
  // The file still begins with a valid song, so only its size, one byte over the limit, can be the
  // reason for the refusal.
  fs::resize_file(path("huge.mid"), kMaxSongFileBytes + 1);  // sparse: costs no disk
  ReadResult result = readSongFile(path("huge.mid"));
  EXPECT_EQ(result.error.category, ReadErrorCategory::TooLarge);
  EXPECT_NE(result.error.message.find("512 MB"), std::string::npos);
}

TEST_F(SongFile, RefusesAFileWithoutReadPermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permission bits say";
  test::writeFile(path("locked.mid"), validSong());
  fs::permissions(path("locked.mid"), fs::perms::none);
  ReadResult result = readSongFile(path("locked.mid"));
  EXPECT_EQ(result.error.category, ReadErrorCategory::Unreadable);
  EXPECT_NE(result.error.message.find("permission"), std::string::npos);
}

TEST_F(SongFile, NamesTheCauseOfAContentFaultInTheResult) {
  test::writeFile(path("text.mid"), {'h', 'e', 'l', 'l', 'o'});
  ReadResult result = readSongFile(path("text.mid"));
  EXPECT_EQ(result.error.category, ReadErrorCategory::NotMidi);
  // The fault lies at the very first bytes, where the MThd mark should stand.
  EXPECT_EQ(result.error.offset, 0u);
  EXPECT_NE(result.error.message.find("MThd"), std::string::npos);
}

}  // namespace
}  // namespace brisola::sequencer
