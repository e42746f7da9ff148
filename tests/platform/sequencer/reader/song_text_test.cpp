// A song's text as people read it, and the title the desktop shows for a song: the first
// track's name, else the file's name.
#include "platform/sequencer/reader/song_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/scratch_folder.h"
#include "tests/support/smf_builder.h"

namespace fs = std::filesystem;
using brisola::test::Bytes;
using brisola::test::TrackBuilder;

namespace {

// Checks two functions: songText on raw byte strings, and songTitle on files built in memory and
// written to a scratch folder. The helpers here make the tracks and bytes those files need, with
// or without a name event (meta type 0x03), or with the end cut off. Both tests are tables, so a
// new case is a new row, and a failed row is told by its name while the rest still run.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// 'size' is meant to be below the current size; a larger one would pad the end with zeros instead.
Bytes cutAt(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

TrackBuilder named(const std::string& name) {
  TrackBuilder track;
  track.meta(0, 0x03, text(name)).noteOn(0, 0, 60, 100).noteOff(480, 0, 60).endOfTrack();
  return track;
}

TrackBuilder unnamed() {
  TrackBuilder track;
  track.noteOn(0, 0, 60, 100).noteOff(480, 0, 60).endOfTrack();
  return track;
}

// UTF-8 where the bytes are that, else Shift-JIS, else Latin-1; only what comes before a NUL,
// and no blanks at either end.
TEST(SongText, IsDecodedFromWhatTheSongHolds) {
  // Strings with a NUL inside need their length given, since a plain literal would end at the NUL.
  // In that row the 0xFF after it would spoil the UTF-8 if the cut came after decoding. In the row
  // cut short, the last 0x83 opens a Shift-JIS pair that never closes, so the whole text falls
  // back to Latin-1, the earlier 0x83 0x65 included.
  struct Row {
    const char* name;
    std::string bytes;
    std::string text;
  } rows[] = {
      {"a UTF-8 mark first", "\xEF\xBB\xBF Title ", "Title"},
      {"an overlong form is no UTF-8", "\xC0\xAF", "\xEF\xBE\x80\xEF\xBD\xAF"},  // ﾀｯ
      {"Shift-JIS among line ends and tabs", "\r\n\x83\x65 \t", "\xE3\x83\x86"},
      {"Shift-JIS cut short", "\x83\x65\x83", "\xC2\x83\x65\xC2\x83"},
      {"what follows a NUL, cut before it is decoded", std::string("Caf\xC3\xA9\0\xFF", 7),
       "Caf\xC3\xA9"},
      {"nothing but blanks", " \t\r\n", ""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(brisola::sequencer::songText(row.bytes), row.text) << row.name;
}

TEST(SongTitle, IsTheFirstTracksNameElseTheFileName) {
  const brisola::test::ScratchFolder scratch("brisola-title");
  const fs::path dir = scratch.folder();
  TrackBuilder late;  // the name after running-status notes and a sysex
  late.noteOn(0, 0, 60, 100)
      .message(10, {0, 62, 100})
      .sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
      .meta(5, 0x03, text("Late Name"))
      .endOfTrack();
  TrackBuilder damaged;  // a data byte with no status before the name
  damaged.raw({0x00, 0x40, 0x40}).meta(0, 0x03, text("Unreachable")).endOfTrack();
  // The name stands past the end-of-track event, where a track has no more events, so the file's
  // name is expected.
  TrackBuilder afterEnd;
  afterEnd.endOfTrack().meta(0, 0x03, text("After The End"));
  const Bytes shiftJis = {0x83, 0x65, 0x83, 0x58, 0x83, 0x67};  // テスト
  TrackBuilder japanese;
  japanese.meta(0, 0x03, shiftJis).endOfTrack();
  TrackBuilder latin1;
  // 0xE9 opens a longer sequence in both UTF-8 and Shift-JIS, and nothing follows it, so only
  // Latin-1 is left.
  latin1.meta(0, 0x03, {'C', 'a', 'f', 0xE9}).endOfTrack();

  // A title taken from the file's name keeps its extension. An empty name event counts as no name,
  // and a name on the second track is not used. The cut at 24 bytes leaves the 14-byte file
  // header, the 8-byte track header and the first two bytes of the name event, so the name itself
  // is lost.
  struct Case {
    const char* file;
    Bytes bytes;
    std::string title;
  } cases[] = {
      {"named.mid", brisola::test::buildSmf(1, 480, {named("My Tune"), named("Piano")}), "My Tune"},
      {"blanks.mid", brisola::test::buildSmf(0, 480, {named("  Spaced Out \r\n")}), "Spaced Out"},
      {"nul.mid", brisola::test::buildSmf(0, 480, {named(std::string("Cut\0off", 7))}), "Cut"},
      {"empty name.mid", brisola::test::buildSmf(0, 480, {named("")}), "empty name.mid"},
      {"second.mid", brisola::test::buildSmf(1, 480, {unnamed(), named("Second")}), "second.mid"},
      {"late.mid", brisola::test::buildSmf(0, 480, {late}), "Late Name"},
      {"damaged.mid", brisola::test::buildSmf(0, 480, {damaged}), "damaged.mid"},
      {"after end.mid", brisola::test::buildSmf(0, 480, {afterEnd}), "after end.mid"},
      {"japanese.mid", brisola::test::buildSmf(0, 480, {japanese}),
       "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
      {"latin1.mid", brisola::test::buildSmf(0, 480, {latin1}), "Caf\xC3\xA9"},
      {"wrapped.rmi", brisola::test::wrapRmid(brisola::test::buildSmf(0, 480, {named("Wrapped")})),
       "Wrapped"},
      {"not midi.mid", text("these are not notes"), "not midi.mid"},
      {"cut.mid", cutAt(brisola::test::buildSmf(0, 480, {named("Whole")}), 24), "cut.mid"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / c.file).string();
    brisola::test::writeFile(path, c.bytes);
    EXPECT_EQ(brisola::sequencer::songTitle(path), c.title) << c.file;
  }
  // A file that does not exist still gets a title, its own name without the folder.
  EXPECT_EQ(brisola::sequencer::songTitle((dir / "gone.mid").string()), "gone.mid");
}

}  // namespace
