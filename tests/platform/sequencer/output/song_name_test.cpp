// The name the desktop's mixer shows for a song's stream: the song's title, in whichever
// encoding the song holds it, else the file's name.

#include "platform/sequencer/output/song_name.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

using test::Bytes;

Bytes titled(const Bytes& title) {
  test::TrackBuilder track;
  track.meta(0, 0x03, title).noteOn(0, 0, 60, 100).noteOff(480, 0, 60).endOfTrack();
  return test::buildSmf(0, 480, {track});
}

TEST(SongName, IsTheSongsTitleElseTheFileName) {
  const test::ScratchFolder scratch("brisola-song-name");
  struct Row {
    const char* file;
    Bytes bytes;
    std::string name;
  } rows[] = {
      {"plain.mid", titled({'T', 'u', 'n', 'e'}), "Tune"},
      {"japanese.mid", titled({0x83, 0x65, 0x83, 0x58, 0x83, 0x67}),  // テスト in Shift-JIS
       "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
      {"untitled.mid", titled({' '}), "untitled.mid"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(songName(scratch.write(row.file, row.bytes)), row.name) << row.file;
}

}  // namespace
}  // namespace brisola::sequencer
