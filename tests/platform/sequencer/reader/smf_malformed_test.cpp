// Damaged and hostile files: one valid file, one named mutation per row, the exact outcome.

#include <random>

#include "tests/platform/sequencer/reader/song_test_helpers.h"
#include "tests/support/row_name.h"

namespace brisola::sequencer {
namespace {

using test::Bytes;
using test::concat;
using test::TrackBuilder;

// The valid file: format 1, 96 ticks a beat, a conductor track and a one-note melody whose end
// of track at tick 192 makes the song 1000 ms long.
TrackBuilder conductor() {
  TrackBuilder track;
  track.tempo(0, 500000).meta(0, 0x58, {4, 2, 24, 8}).endOfTrack();
  return track;
}
// Left without an end of track, so that a row can append bytes of its own at tick 96. Where those
// bytes are damage, the track stops there and the song lasts 500 ms instead of 1000.
TrackBuilder melodyBody() {
  TrackBuilder track;
  track.program(0, 0, 1).noteOn(0, 0, 60, 100).noteOff(96, 0, 60);
  return track;
}
TrackBuilder melody() { return melodyBody().endOfTrack(96); }

// The defaults describe the valid file, so a row names only the field it changes. The length is
// the value written in the header's own length field, which the rows set to wrong values on
// purpose.
Bytes head(uint16_t tracks = 2, uint16_t division = 96, uint16_t format = 1, uint32_t length = 6) {
  return test::header(format, tracks, division, length);
}
Bytes valid() { return concat({head(), conductor().chunk(), melody().chunk()}); }
// Puts the given track where the melody belongs. The header still declares two tracks, so the
// argument should be one whole track.
Bytes withMelody(const TrackBuilder& track) {
  return concat({head(), conductor().chunk(), track.chunk()});
}
// The form type is not added here: the caller puts it first in the body, and the little-endian
// size therefore counts it.
Bytes riff(const Bytes& body) {
  Bytes out{'R', 'I', 'F', 'F'};
  test::appendLe32(out, static_cast<uint32_t>(body.size()));
  return concat({out, body});
}
// The size field gives the body without the pad byte. A body of 3 bytes is stored as size 3
// followed by 4 bytes, which keeps the next chunk on an even offset. The id must have at least
// four characters, as exactly four are copied.
Bytes riffChunk(const char* id, const Bytes& body, bool pad = true) {
  Bytes out(id, id + 4);
  test::appendLe32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (pad && (body.size() & 1)) out.push_back(0);
  return out;
}
Bytes rmidTag() { return {'R', 'M', 'I', 'D'}; }

// One of two kinds of result. With a category other than None only the offset is compared further;
// with None the offset is ignored and the remaining fields are compared.
struct Outcome {
  ReadErrorCategory category = ReadErrorCategory::None;
  uint64_t offset = 0;  // refusals
  uint32_t tracks = 0;  // tolerated files from here on
  uint32_t lengthMs = 0;
  int64_t notes = -1;  // -1: not checked
  int64_t setup = -1;
  uint32_t faults = 0;  // tracks read only as far as their damage, counted by the reader

  // Returns a changed copy, so a row can chain it to read(). Without it a row demands zero faults,
  // because the fault count is compared for every song that is read.
  Outcome damaged(uint32_t tracksDamaged) const {
    Outcome out = *this;
    out.faults = tracksDamaged;
    return out;
  }
};
Outcome refused(ReadErrorCategory category, uint64_t offset) { return {category, offset}; }
Outcome read(uint32_t tracks, uint32_t lengthMs, int64_t notes = -1, int64_t setup = -1) {
  return {ReadErrorCategory::None, 0, tracks, lengthMs, notes, setup};
}

struct Row {
  std::string name;
  Bytes bytes;
  Outcome expected;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of Row. Without it a
// failing row would be shown as a dump of the object's bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<Row> rows() {
  using enum ReadErrorCategory;
  std::vector<Row> r;
  Bytes v = valid();
  // The one setup message is the program change. The conductor's tempo and time signature are meta
  // events and add nothing to that count.
  r.push_back({"the valid file", v, read(2, 1000, 1, 1)});
  r.push_back({"0 bytes", {}, refused(NotMidi, 0)});
  r.push_back({"text",
               {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'},
               refused(NotMidi, 0)});
  // Offset 4 is the header's length field, right after the four letters. Lengths below 6 are
  // refused there, while 7 is accepted further down.
  r.push_back(
      {"MThd length 0", concat({head(2, 96, 1, 0), conductor().chunk()}), refused(BadHeader, 4)});
  r.push_back(
      {"MThd length 5", concat({head(2, 96, 1, 5), conductor().chunk()}), refused(BadHeader, 4)});
  r.push_back({"MThd length 7", concat({head(2, 96, 1, 7), conductor().chunk(), melody().chunk()}),
               read(2, 1000)});
  r.push_back({"MThd length 0xFFFFFFFF",
               concat({head(2, 96, 1, 0xFFFFFFFF), conductor().chunk(), melody().chunk()}),
               refused(BadHeader, 4)});
  r.push_back({"format 3", concat({head(2, 96, 3), conductor().chunk(), melody().chunk()}),
               refused(BadHeader, 8)});
  r.push_back({"0 tracks", concat({head(0), conductor().chunk()}), refused(BadHeader, 10)});
  r.push_back({"65535 tracks declared, 2 present",
               concat({head(65535), conductor().chunk(), melody().chunk()}), read(2, 1000)});
  // The declared count is a ceiling. Only the conductor is read, and it ends at tick 0, so the
  // song has no length and no notes. With 65535 declared, the chunks present set the count
  // instead.
  r.push_back({"1 track declared, 2 present",
               concat({head(1), conductor().chunk(), melody().chunk()}), read(1, 0, 0)});
  // There is no conductor here, so the 1000 ms rest on the default tempo. The 200 copies share
  // channel 0 and key 60, and each must still keep a note and a program change of its own.
  r.push_back({"200 tracks, all present",
               [] {
                 std::vector<TrackBuilder> tracks(200, melody());
                 return test::buildSmf(1, 96, tracks);
               }(),
               read(200, 1000, 200, 200)});
  r.push_back({"division 0", concat({head(2, 0), conductor().chunk(), melody().chunk()}),
               refused(BadDivision, 12)});
  // Rate 29 stands for 30000/1001 frames a second: 48 frames last 1601.6 ms, rounded to 1602. The
  // others divide evenly: 2000, 1920 and 1600 ms.
  for (int rate : {24, 25, 29, 30}) {
    // 192 ticks at 4 ticks a frame: 48 frames.
    uint32_t ms = rate == 29 ? 1602 : 48 * 1000 / rate;
    r.push_back(
        {"SMPTE " + std::to_string(rate) + " fps",
         concat({head(2, test::smpteDivision(rate, 4)), conductor().chunk(), melody().chunk()}),
         read(2, ms)});
  }
  // The division is judged with the header, so the missing melody plays no part. Offset 12 is its
  // high byte, which holds the rate; the ticks a frame are in the low byte at 13, where the next
  // row is refused.
  for (int rate : {1, 23, 26, 31, 127, 128}) {
    r.push_back({"SMPTE " + std::to_string(rate) + " fps does not exist",
                 concat({head(2, test::smpteDivision(rate, 4)), conductor().chunk()}),
                 refused(BadDivision, 12)});
  }
  r.push_back({"SMPTE with 0 ticks a frame",
               concat({head(2, test::smpteDivision(25, 0)), conductor().chunk()}),
               refused(BadDivision, 13)});
  r.push_back(
      {"unknown chunk before the tracks",
       concat({head(), test::chunk("XFIH", {1, 2, 3}), conductor().chunk(), melody().chunk()}),
       read(2, 1000)});
  // The file ends on the letters MTrk with no length behind them. That fragment counts neither as
  // a third track nor as damage.
  r.push_back({"unknown chunk longer than the file",
               concat({head(3), conductor().chunk(), melody().chunk(),
                       test::chunk("JUNK", Bytes(10)), Bytes{'M', 'T', 'r', 'k'}}),
               read(2, 1000)});
  // The offset is the end of the file: 14 bytes of header, 8 of chunk head and 3 of body make 25.
  r.push_back({"no track chunk at all", concat({head(), test::chunk("XFIH", {1, 2, 3})}),
               refused(BadTrack, 14 + 11)});
  r.push_back({"a header and nothing else", head(), refused(BadTrack, 14)});
  // Not one event in any track: the offset is where the first track's events would start.
  r.push_back({"every track empty or damaged before its first event",
               concat({head(3), test::chunk("MTrk", {}), TrackBuilder().raw({0x00, 0x3C}).chunk(),
                       TrackBuilder().raw({0x81}).chunk()}),
               refused(BadTrack, 22)});
  // Meta events count as events, so this file is read as a song of length 0 and not refused as the
  // row above is.
  r.push_back({"only meta events", concat({head(1), conductor().chunk()}), read(1, 0, 0, 0)});
  r.push_back({"only ends of track",
               test::buildSmf(1, 96, std::vector<TrackBuilder>(50, TrackBuilder().endOfTrack(192))),
               read(50, 1000, 0, 0)});
  r.push_back({"only note-offs, read and dropped",
               withMelody(TrackBuilder().noteOff(0, 0, 60).noteOff(96, 0, 62).endOfTrack(96)),
               read(2, 1000, 0, 0)});
  r.push_back({"trailing junk", concat({v, Bytes(1000, 0xEE)}), read(2, 1000)});
  r.push_back({"trailing partial chunk header", concat({v, Bytes{'M', 'T'}}), read(2, 1000)});
  {
    Bytes cut = concat({head(), conductor().chunk(), melody().chunk()});
    // Chunk lengths are big-endian, so the low byte is the last one before the body. All the
    // events are there and the song keeps its 1000 ms, but the track still counts as damaged.
    cut[cut.size() - melody().bytes().size() - 1] += 100;  // the melody's length, low byte
    r.push_back({"last track's length past the end", cut, read(2, 1000).damaged(1)});
  }
  r.push_back({"a track of length 0",
               concat({head(3), conductor().chunk(), test::chunk("MTrk", {}), melody().chunk()}),
               read(3, 1000).damaged(1)});
  // With no end of track the last event closes the track, at tick 96 or 500 ms, and the missing
  // end counts as damage.
  r.push_back({"no end of track", withMelody(melodyBody()), read(2, 500, 1).damaged(1)});
  // Reading stops at the first end of track. The second note neither counts nor lengthens the
  // song, and what follows the end is no fault.
  r.push_back({"events after end of track",
               withMelody(melody().noteOn(0, 0, 62, 100).noteOff(960, 0, 62)), read(2, 1000, 1)});
  r.push_back({"a message cut off", withMelody(melodyBody().raw({0x00, 0x90, 0x3C})),
               read(2, 500, 1).damaged(1)});
  // A variable-length number may take at most four bytes. This one would be 268435456, one more
  // than four bytes can hold, so the note on key 62 after it is never reached.
  r.push_back({"a delta of 5 bytes",
               withMelody(melodyBody().raw({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 62, 100})),
               read(2, 500, 1).damaged(1)});
  // 0x0FFFFFFF ticks at 96 a beat and 120 bpm: 1398101.328125 s.
  r.push_back({"largest delta", concat({head(1), TrackBuilder().endOfTrack(0x0FFFFFFF).chunk()}),
               read(1, 1398101328)});
  // The two deltas make 2796202 s, about 32 days, though either alone is accepted in the row
  // above. Offset 0 is expected, as no single byte is at fault.
  r.push_back({"deltas adding up past 24.8 days",
               concat({head(1),
                       TrackBuilder().noteOn(0x0FFFFFFF, 0, 60, 1).endOfTrack(0x0FFFFFFF).chunk()}),
               refused(TooLong, 0)});
  // Each tick lasts 16.777215 s, so 200000 of them make about 38.8 days with a single, quite
  // ordinary delta.
  r.push_back({"slowest tempo at 1 tick a beat",
               concat({head(1, 1), TrackBuilder().tempo(0, 0xFFFFFF).endOfTrack(200000).chunk()}),
               refused(TooLong, 0)});
  r.push_back({"a data byte with no status", withMelody(TrackBuilder().raw({0x00, 0x3C, 0x40})),
               read(2, 0, 0).damaged(1)});
  // A meta event cancels running status, so the bytes 60 and 0 are not taken as a release. The
  // note is still counted, and the track stops at the meta event's tick, 96.
  r.push_back({"running status after a meta event",
               withMelody(TrackBuilder().noteOn(0, 0, 60, 100).meta(96, 0x01, {}).raw({0, 60, 0})),
               read(2, 500, 1).damaged(1)});
  // The end of track 96 ticks later is not reached: the length stays 500 ms. A reader that skipped
  // the unknown byte and went on would give 1000.
  for (uint8_t status : {0xF4, 0xF5, 0xF9, 0xFD, 0xF1, 0xF8}) {
    r.push_back({"undefined status " + std::to_string(status),
                 withMelody(melodyBody().raw({0x00, status, 0x00, 0x00}).endOfTrack(96)),
                 read(2, 500, 1).damaged(1)});
  }
  // The message is kept without its terminator and is no fault: program change and sysex make two
  // setup messages.
  r.push_back({"a sysex with no F7",
               withMelody(melodyBody().sysex(0, {0x7E, 0x7F, 0x09}).endOfTrack(96)),
               read(2, 1000, 1, 2)});
  // The controller inside the escape becomes the second setup message. The trailing 0xF8 adds
  // nothing and does no harm to the track.
  r.push_back({"an F7 escape of a channel message",
               withMelody(melodyBody().escape(0, {0xB0, 7, 100, 0xF8}).endOfTrack(96)),
               read(2, 1000, 1, 2)});
  r.push_back({"an F7 escape of junk", withMelody(melodyBody().escape(0, {0xF3, 1}).endOfTrack(96)),
               read(2, 1000, 1, 1)});
  r.push_back({"a meta length past the end",
               withMelody(melodyBody().raw({0x00, 0xFF, 0x01, 0x7F, 'a'})),
               read(2, 500, 1).damaged(1)});
  // The truncated sysex is dropped whole, which leaves only the program change in the setup count.
  r.push_back({"a sysex length past the end",
               withMelody(melodyBody().raw({0x00, 0xF0, 0x7F, 0x7E})),
               read(2, 500, 1, 1).damaged(1)});
  r.push_back({"a meta length of 5 bytes",
               withMelody(melodyBody().raw({0x00, 0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00})),
               read(2, 500, 1).damaged(1)});
  r.push_back({"a sysex length of 5 bytes",
               withMelody(melodyBody().raw({0x00, 0xF0, 0x81, 0x80, 0x80, 0x80, 0x00})),
               read(2, 500, 1, 1).damaged(1)});
  // The four bytes give 268435455, the largest length the encoding allows. It has to be held
  // against the bytes left in the track, where a single one follows.
  r.push_back({"a meta length of 256 MB in a small file",
               withMelody(melodyBody().raw({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})),
               read(2, 500, 1).damaged(1)});
  r.push_back({"a sysex of length 0",
               withMelody(melodyBody().raw({0x00, 0xF0, 0x00}).endOfTrack(96)), read(2, 1000, 1)});
  r.push_back({"a status byte where a data byte belongs",
               withMelody(melodyBody().raw({0x00, 0x90, 0x3E, 0x90, 0x40})),
               read(2, 500, 1).damaged(1)});
  // The sysex itself is complete and kept, hence two setup messages. It cancels running status,
  // though, so the key and velocity after it have no status to belong to.
  r.push_back({"running status after a sysex",
               withMelody(melodyBody().sysex(0, {0x7E, 0xF7}).raw({0x00, 0x3E, 0x40})),
               read(2, 500, 1, 2).damaged(1)});
  r.push_back({"an end of track with data", withMelody(melodyBody().meta(96, 0x2F, {0})),
               read(2, 1000, 1)});
  r.push_back({"an end of track before the notes",
               withMelody(TrackBuilder().endOfTrack(0).noteOn(0, 0, 60, 100).noteOff(96, 0, 60)),
               read(2, 0, 0)});
  {
    Bytes huge = melody().chunk();
    // The oversized track takes in all the bytes behind it, so the third track is never seen as
    // one: two tracks and one note are expected. Its own end of track still stops it at 1000 ms.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;  // MTrk length 4 GB, then a track after it
    r.push_back({"a track length of 4 GB before another track",
                 concat({head(3), conductor().chunk(), huge, melody().chunk()}),
                 read(2, 1000, 1).damaged(1)});
  }
  r.push_back({"format 0 with two tracks",
               concat({head(2, 96, 0), conductor().chunk(), melody().chunk()}), read(2, 1000, 1)});
  r.push_back({"tempo 0 is ignored",
               concat({head(), TrackBuilder().tempo(0, 0).endOfTrack().chunk(), melody().chunk()}),
               read(2, 1000)});
  r.push_back({"a tempo of 2 bytes is ignored",
               concat({head(), TrackBuilder().meta(0, 0x51, {0x0F, 0x42}).endOfTrack().chunk(),
                       melody().chunk()}),
               read(2, 1000)});
  // The last three bytes alone would be 1000000 and make the song 2000 ms long. The expected 1000
  // ms show that the size is checked before the value is used.
  r.push_back(
      {"a tempo of 4 bytes is ignored",
       concat({head(), TrackBuilder().meta(0, 0x51, {0, 0x0F, 0x42, 0x40}).endOfTrack().chunk(),
               melody().chunk()}),
       read(2, 1000)});
  r.push_back({"a time signature of 2 bytes",
               concat({head(), TrackBuilder().meta(0, 0x58, {4, 2}).endOfTrack().chunk(),
                       melody().chunk()}),
               read(2, 1000)});
  {
    TrackBuilder tempos;
    // The melody's two beats at 250000 microseconds make 500 ms. Had the first change won, it
    // would be 200 ms, and the last but one would give 400.
    for (int i = 0; i < 100000; ++i) tempos.tempo(0, i == 99999 ? 250000 : 100000 + i);
    r.push_back({"100,000 tempo changes at tick 0, the last one wins",
                 concat({head(), tempos.endOfTrack().chunk(), melody().chunk()}), read(2, 500)});
  }
  r.push_back({"a note never released",
               withMelody(TrackBuilder().noteOn(0, 0, 60, 100).endOfTrack(192)), read(2, 1000, 1)});
  r.push_back(
      {"key 127 on channel 16",
       withMelody(TrackBuilder().noteOn(0, 15, 127, 127).noteOff(192, 15, 127).endOfTrack()),
       read(2, 1000, 1, 0)});

  // The RIFF RMID wrapper.
  r.push_back({"RMID", test::wrapRmid(v), read(2, 1000)});
  r.push_back({"RIFF too short", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, refused(NotMidi, 0)});
  // The data chunk holds the valid file, but the form type at offset 8 is judged first and the
  // chunk is not searched for.
  r.push_back({"RIFF of another type",
               riff(concat({Bytes{'W', 'A', 'V', 'E'}, riffChunk("data", v)})),
               refused(NotMidi, 8)});
  // The search runs to the end of the file: 12 bytes up to the first chunk, 8 of chunk head and 2
  // of body make 22.
  r.push_back({"RMID without a data chunk", riff(concat({rmidTag(), riffChunk("LIST", {1, 2})})),
               refused(NotMidi, 22)});
  r.push_back({"RMID with odd-sized chunks",
               riff(concat({rmidTag(), riffChunk("INFO", {1, 2, 3}), riffChunk("data", v)})),
               read(2, 1000)});
  {
    Bytes nested = {1};
    // The first wrap turns 1 byte into 10, pad included, and each later one adds 8, up to 8002
    // bytes. The data chunk lies beside the outermost LIST, so it can be reached without going
    // into the nest.
    for (int i = 0; i < 1000; ++i) nested = riffChunk("LIST", nested);
    r.push_back({"a chunk nested a thousand deep before the data",
                 riff(concat({rmidTag(), nested, riffChunk("data", v)})), read(2, 1000)});
  }
  {
    Bytes wrapped = test::wrapRmid(v);
    // RIFF, the form size and RMID take 12 bytes and the chunk id four more, so 16 is the low byte
    // of the little-endian size.
    wrapped[16] += 50;  // the data chunk's size
    r.push_back({"data size beyond the file", wrapped, read(2, 1000)});
    Bytes bigForm = test::wrapRmid(v);
    bigForm[7] = 0x7F;  // the form's size
    r.push_back({"form size beyond the file", bigForm, read(2, 1000)});
  }
  // Offset 20 is where the inner file would begin. A wrapper inside a wrapper is not opened a
  // second time.
  r.push_back({"RMID whose data is not MIDI",
               riff(concat({rmidTag(), riffChunk("data", {'R', 'I', 'F', 'F', 0, 0, 0, 0})})),
               refused(NotMidi, 20)});
  return r;
}

class SmfMalformedRow : public ::testing::TestWithParam<Row> {};

TEST_P(SmfMalformedRow, HasItsExactOutcome) {
  const Row& row = GetParam();
  ReadResult result = readSong(row.bytes);
  const Outcome& want = row.expected;
  // The category has to match before anything else is looked at, since it decides which half of
  // the outcome holds values.
  ASSERT_EQ(result.error.category, want.category) << result.error.message;
  if (want.category != ReadErrorCategory::None) {
    EXPECT_FALSE(result.song);
    EXPECT_EQ(result.error.offset, want.offset);
    EXPECT_FALSE(result.error.message.empty());
    return;
  }
  ASSERT_TRUE(result.song);
  EXPECT_EQ(result.song->trackCount(), want.tracks);
  EXPECT_EQ(result.song->lengthMs(), want.lengthMs);
  EXPECT_EQ(store(*result.song).toleratedFaults(), want.faults);
  if (want.notes >= 0) {
    EXPECT_EQ(store(*result.song).noteCount(), uint64_t(want.notes));
  }
  if (want.setup >= 0) {
    EXPECT_EQ(store(*result.song).setupCount(), uint64_t(want.setup));
  }
  drain(*result.song);  // every message readable
}

INSTANTIATE_TEST_SUITE_P(Mutations, SmfMalformedRow, ::testing::ValuesIn(rows()), test::rowName);

TEST(SmfMalformed, EveryPrefixOfAValidFileIsRefusedOrReadAsFarAsItGoes) {
  Bytes v = valid();
  for (size_t n = 0; n < v.size(); ++n) {
    SCOPED_TRACE(n);
    ReadResult result = readSong(std::span<const uint8_t>(v.data(), n));
    // The conductor's body starts at 22; its first event, a tempo, is 7 bytes long.
    ReadErrorCategory want = n < 4    ? ReadErrorCategory::NotMidi
                             : n < 14 ? ReadErrorCategory::BadHeader
                             : n < 29 ? ReadErrorCategory::BadTrack
                                      : ReadErrorCategory::None;
    EXPECT_EQ(result.error.category, want) << result.error.message;
    // A song cut short must still play through, even where the cut falls inside a note.
    if (result.song) drain(*result.song);
  }
}

TEST(SmfMalformed, SysexPacketsAreJoinedAndEscapesPassedOn) {
  TrackBuilder track;
  // The first packet has no 0xF7, so the message stays open and the escapes continue it until one
  // ends in 0xF7. The whole message carries the first packet's time, frame 0, although its last
  // part comes 20 ticks later.
  track.sysex(0, {0x43, 0x10}).escape(10, {0x4C, 0x00}).escape(10, {0x7F, 0xF7});
  // With no message open, an escape that starts with 0xF0 is a message of its own. Both framing
  // bytes are taken off, which leaves 0x41.
  track.escape(0, {0xF0, 0x41, 0xF7});
  track.endOfTrack();
  auto song = readOk(test::buildSmf(0, 96, {track}));
  ASSERT_TRUE(song);
  std::vector<TimedMessage> all = drain(*song);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].frame, 0u);
  ASSERT_EQ(all[0].message.sysexLength, 5u);
  EXPECT_EQ(Bytes(all[0].message.sysex, all[0].message.sysex + 5),
            (Bytes{0x43, 0x10, 0x4C, 0x00, 0x7F}));
  ASSERT_EQ(all[1].message.sysexLength, 1u);
  EXPECT_EQ(all[1].message.sysex[0], 0x41);
}

// Random bytes and random damage to a valid file: never a crash (run under the sanitizers),
// and every song read can be played to its end.
TEST(SmfMalformed, RandomBytesNeverBreakTheReader) {
  // The seed is fixed, so a failure comes back on the same turn of the loop.
  std::mt19937 random(12345);
  Bytes v = valid();
  Bytes rmid = test::wrapRmid(v);
  for (int i = 0; i < 20000; ++i) {
    Bytes bytes;
    switch (i % 3) {
      case 0:
        bytes.resize(random() % 200);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        // About half of the random inputs long enough for it get the right first letters, so that
        // they are not all turned away at the first check.
        if (bytes.size() >= 4 && random() % 2) std::copy_n("MThd", 4, bytes.begin());
        break;
      case 1:
      case 2:
        bytes = i % 3 == 1 ? v : rmid;
        for (int flips = 1 + random() % 6; flips > 0; --flips)
          bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        bytes.resize(bytes.size() - random() % 8);
        break;
    }
    ReadResult result = readSong(bytes);
    if (result.song) {
      std::vector<TimedMessage> all = drain(*result.song);
      // A note takes at least three bytes, delta, key and velocity, and gives two messages even
      // when its release is supplied by the reader. More messages than bytes would mean that
      // something was made up.
      ASSERT_LE(all.size(), bytes.size());
      // Every note sounded is released: the pending-release heap never runs out of room.
      int64_t balance = 0;
      for (const TimedMessage& m : all) balance += isNoteOn(m.message) - isNoteOff(m.message);
      ASSERT_EQ(balance, 0);
    } else {
      ASSERT_NE(result.error.category, ReadErrorCategory::None);
      // The offset may equal the size: a refusal can point at the end of the file, as it does for
      // a header with nothing behind it.
      ASSERT_LE(result.error.offset, bytes.size());
    }
  }
}

}  // namespace
}  // namespace brisola::sequencer
