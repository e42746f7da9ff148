// readSongTitle: the first track's name as the file holds it, from the head of a file the
// reader would take, and nothing from anything else.

#include <sys/stat.h>

#include <filesystem>

#include "tests/platform/sequencer/reader/song_test_helpers.h"
#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TrackBuilder;

// The name is a 0x03 meta event at delta 0, ahead of the track's only note.
TrackBuilder named(const Bytes& name) {
  TrackBuilder track;
  track.meta(0, 0x03, name).noteOn(0, 0, 60, 100).noteOff(480, 0, 60).endOfTrack();
  return track;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Each case writes one file and compares the title read back; an empty title means no name was
// found.
TEST(SongTitle, IsTheFirstNameOfTheFirstTrackByteForByte) {
  const test::ScratchFolder scratch("brisola-song-title");
  TrackBuilder twoNames;
  // The 0x01 text event comes first but is not a name, so "First" must win over both it and the
  // later 0x03 event.
  twoNames.meta(0, 0x01, text("A Text")).meta(0, 0x03, text("First")).meta(0, 0x03, text("Next"));
  twoNames.endOfTrack();
  TrackBuilder unnamed;
  unnamed.noteOn(0, 0, 60, 100).endOfTrack();
  Bytes sysex(1 << 20, 0x01);  // a first track longer than the head that is read
  sysex.push_back(0xF7);
  TrackBuilder nameFirst, nameLate;
  // Both tracks hold the same events; only the name's place before or after the long sysex
  // differs.
  nameFirst.meta(0, 0x03, text("Early")).sysex(0, sysex).endOfTrack();
  nameLate.sysex(0, sysex).meta(0, 0x03, text("Late")).endOfTrack();

  // Spaces at both ends, a lone 0xE9 that is not valid UTF-8 and an embedded zero show that
  // nothing is trimmed, converted or cut short.
  const Bytes raw = {' ', 'C', 'a', 'f', 0xE9, 0x00, 'x', ' '};
  struct Case {
    const char* file;
    Bytes bytes;
    // A std::string keeps the zero byte inside the raw name, where a C string would end after four
    // characters.
    std::string title;
  } cases[] = {
      {"raw.mid", test::buildSmf(0, 480, {named(raw)}), std::string(raw.begin(), raw.end())},
      {"two names.mid", test::buildSmf(0, 480, {twoNames}), "First"},
      {"second track.mid", test::buildSmf(1, 480, {unnamed, named(text("Second"))}), ""},
      {"wrapped.rmi", test::wrapRmid(test::buildSmf(0, 480, {named(text("Wrapped"))})), "Wrapped"},
      {"name first.mid", test::buildSmf(0, 480, {nameFirst}), "Early"},
      {"name late.mid", test::buildSmf(0, 480, {nameLate}), ""},
      {"not midi.mid", text("MThx these are not notes"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readSongTitle(scratch.write(c.file, c.bytes)), c.title) << c.file;
  }
}

TEST(SongTitle, ComesOnlyFromAFileTheReaderWouldTake) {
  const test::ScratchFolder scratch("brisola-song-title");
  const Bytes song = test::buildSmf(0, 480, {named(text("Tune"))});
  EXPECT_EQ(readSongTitle(scratch.write("song.mid", song)), "Tune");
  const std::string largest = scratch.write("largest.mid", song);
  // Growing the file leaves the song at its head and pads it with zeros, so only the size changes:
  // exactly kMaxSongFileBytes still gives the title, one byte more gives none.
  fs::resize_file(largest, kMaxSongFileBytes);  // sparse: costs no disk
  EXPECT_EQ(readSongTitle(largest), "Tune");
  const std::string huge = scratch.write("huge.mid", song);
  fs::resize_file(huge, kMaxSongFileBytes + 1);
  EXPECT_EQ(readSongTitle(huge), "");

  // A pipe with no writer would hang a blocking open.
  ASSERT_EQ(::mkfifo(scratch.path("pipe.mid").c_str(), 0600), 0);
  fs::create_directory(scratch.path("folder.mid"));
  // Besides the pipe, these are a folder with a song's extension, a path that was never created,
  // an endless device and an empty path.
  for (const std::string& refused :
       {scratch.path("pipe.mid"), scratch.path("folder.mid"), scratch.path("gone.mid"),
        std::string("/dev/zero"), std::string()}) {
    EXPECT_EQ(readSongTitle(refused), "") << refused;
  }
}

}  // namespace
}  // namespace brisola::sequencer
