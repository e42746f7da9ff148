// What a song says of itself beside its sound: title, copyright, signatures and tempos in
// force, its words laid out in lines at their moments, and its channels with their
// instruments and the spans they sound in. Songs are built here; the words of the songs Debian
// ships are read where they are installed.
#include "platform/sequencer/reader/song_facts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/smf_builder.h"

using brisola::sequencer::kDrumBank;
using brisola::sequencer::LyricLine;
using brisola::sequencer::lyricPlaceAt;
using brisola::sequencer::readSongFacts;
using brisola::sequencer::readSongFactsFile;
using brisola::sequencer::SongFacts;
using brisola::test::AbsoluteTrack;
using brisola::test::buildSmf;
using brisola::test::Bytes;
using brisola::test::TrackBuilder;

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<std::string> linesOf(const SongFacts& facts) {
  std::vector<std::string> lines;
  for (const LyricLine& line : facts.lyrics) lines.push_back(line.text());
  return lines;
}

// 480 ticks a beat at 120 beats a minute: a beat is 500 ms.
SongFacts factsOf(const std::vector<AbsoluteTrack>& tracks, uint32_t endTick = 9600) {
  std::vector<TrackBuilder> built;
  for (const AbsoluteTrack& track : tracks) built.push_back(track.build(endTick));
  return readSongFacts(buildSmf(1, 480, built));
}

TEST(SongFacts, TellsTitleCopyrightAndWhatIsInForceAsTheSongGoes) {
  AbsoluteTrack first;
  first.meta(0, 0x03, text("My Song"))
      .meta(0, 0x02, text("(c) 2026 Someone"))
      .meta(0, 0x58, {3, 2, 24, 8})
      .meta(0, 0x59, {0xFD, 1})  // three flats, minor
      .tempo(960, 400000)        // at 1 s: 150 beats a minute
      .meta(1920, 0x58, {6, 3, 24, 8})
      .meta(1920, 0x59, {2, 0});
  const SongFacts facts = factsOf({first});
  EXPECT_EQ(facts.title, "My Song");
  EXPECT_EQ(facts.copyright, "(c) 2026 Someone");
  EXPECT_EQ(SongFacts::at(facts.tempos, 999), "120 BPM");
  EXPECT_EQ(SongFacts::at(facts.tempos, 1000), "150 BPM");
  EXPECT_EQ(SongFacts::at(facts.timeSignatures, 1000), "3/4");
  EXPECT_EQ(SongFacts::at(facts.keySignatures, 0), "C minor");
  // Tick 1920 is 1 s plus 960 ticks at 400 ms a beat.
  EXPECT_EQ(SongFacts::at(facts.timeSignatures, 1799), "3/4");
  EXPECT_EQ(SongFacts::at(facts.timeSignatures, 1800), "6/8");
  EXPECT_EQ(SongFacts::at(facts.keySignatures, 1800), "D major");
}

// Lyric events lay out in lines where a syllable holds a line break; karaoke text events where
// '/' and '\' begin a line and a verse, after their '@' headers.
TEST(SongFacts, LaysTheWordsOutInLines) {
  struct Row {
    const char* name;
    uint8_t type;
    std::vector<std::string> syllables;  // one a beat
    std::vector<std::string> lines;
    std::vector<bool> verses;  // which lines begin a verse
  } rows[] = {
      {"lyric events, breaks after",
       0x05,
       {"Twin", "kle\r", "lit", "tle\n", "\n", "star"},
       {"Twinkle", "little", "star"},
       {false, false, true}},
      {"lyric events, a break before", 0x05, {"one ", "\rtwo"}, {"one ", "two"}, {false, false}},
      {"karaoke marks",
       0x01,
       {"@KMIDI KARAOKE FILE", "@TTitle", "\\Twin", "kle ", "/lit", "tle ", "\\star"},
       {"Twinkle ", "little ", "star"},
       {false, false, true}},
      {"karaoke notes before the words",
       0x01,
       {"@KMIDI KARAOKE FILE", "DURATION: 46", "\\Up ", "a", "bove"},
       {"Up above"},
       {false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AbsoluteTrack track;
    for (size_t i = 0; i < row.syllables.size(); ++i)
      track.meta(static_cast<uint32_t>(480 * i), row.type, text(row.syllables[i]));
    const SongFacts facts = factsOf({track});
    EXPECT_EQ(linesOf(facts), row.lines);
    std::vector<bool> verses;
    for (const LyricLine& line : facts.lyrics) verses.push_back(line.startsParagraph);
    EXPECT_EQ(verses, row.verses);
  }
}

// Words that mark no lines are cut after a word where the line grows long or a pause comes.
TEST(SongFacts, CutsUnmarkedWordsIntoLines) {
  AbsoluteTrack track;
  uint32_t tick = 0;
  for (int i = 0; i < 12; ++i, tick += 240) track.meta(tick, 0x05, text("word "));
  track.meta(tick + 4800, 0x05, text("after "));  // a pause of 2.5 s
  const SongFacts facts = factsOf({track}, 20000);
  ASSERT_EQ(facts.lyrics.size(), 3u);
  EXPECT_EQ(facts.lyrics[0].text(), "word word word word word word word word ");
  EXPECT_EQ(facts.lyrics[1].text(), "word word word word ");
  EXPECT_EQ(facts.lyrics[2].text(), "after ");
}

// The words are those of the one track that carries most of them: a few elsewhere are not.
// Their moments follow the song's tempo, and they are read in the one encoding that reads
// them all.
TEST(SongFacts, TakesTheWordsOfTheTrackThatCarriesThem) {
  AbsoluteTrack conductor;
  conductor.tempo(0, 1000000);  // a beat is 1 s
  AbsoluteTrack words, stray;
  // "歌" and "う" in Shift-JIS: each syllable alone is also Latin-1, but only Shift-JIS reads
  // them all as a song's text.
  words.meta(480, 0x05, {0x89, 0xCC}).meta(960, 0x05, {0x82, 0xA4}).meta(1440, 0x05, text("!"));
  stray.meta(600, 0x05, text("y ")).meta(1200, 0x05, text("y "));
  const SongFacts facts = factsOf({conductor, words, stray});
  ASSERT_EQ(facts.lyrics.size(), 1u);
  const LyricLine& line = facts.lyrics[0];
  EXPECT_EQ(line.text(), "歌う!");
  ASSERT_EQ(line.syllables.size(), 3u);
  EXPECT_EQ(line.syllables[0].ms, 1000u);
  EXPECT_EQ(line.syllables[2].ms, 3000u);
  EXPECT_EQ(facts.lyricsText(), "歌う!");
}

TEST(SongFacts, FollowsTheWordsBeingSung) {
  AbsoluteTrack track;
  const char* syllables[] = {"one ", "two\n", "three ", "four\n", "five"};
  for (uint32_t i = 0; i < 5; ++i) track.meta(480 * (i + 1), 0x05, text(syllables[i]));
  const SongFacts facts = factsOf({track});
  struct Row {
    uint32_t ms;
    std::string line;
    size_t sung;
    std::string next;
  } rows[] = {
      {0, "one two", 0, "three four"},   {499, "one two", 0, "three four"},
      {500, "one two", 1, "three four"}, {1000, "one two", 2, "three four"},
      {1500, "three four", 1, "five"},   {2500, "five", 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ms);
    const auto place = lyricPlaceAt(facts.lyrics, row.ms);
    ASSERT_NE(place.line, nullptr);
    EXPECT_EQ(place.line->text(), row.line);
    EXPECT_EQ(place.sung, row.sung);
    EXPECT_EQ(place.next ? place.next->text() : "", row.next);
  }
  EXPECT_EQ(facts.lyricsText(), "one two\nthree four\nfive");
  EXPECT_EQ(lyricPlaceAt({}, 0).line, nullptr);
}

// Each channel the song uses, with the instrument the synth looks up (its bank as the bank
// selects and drum part say), the track that plays it and when its notes sound.
TEST(SongFacts, TellsTheChannelsTheSongUses) {
  AbsoluteTrack piano, drums;
  piano.meta(0, 0x03, text("Piano"))
      .controller(0, 0, 0, 8)
      .program(0, 0, 4)
      .note(0, 480, 0, 60, 100)
      .program(960, 0, 19)
      .note(960, 10, 0, 62, 100);  // a short note still lights
  drums.meta(0, 0x03, text("Kit")).note(480, 240, 9, 36, 100);
  const SongFacts facts = factsOf({piano, drums});
  int used = 0;
  for (const auto& channel : facts.channels) used += channel.used;
  EXPECT_EQ(used, 2);
  const auto& first = facts.channels[0];
  EXPECT_EQ(first.trackName, "Piano");
  EXPECT_EQ(first.instrumentAt(0).bank, 8);
  EXPECT_EQ(first.instrumentAt(0).program, 4);
  EXPECT_EQ(first.instrumentAt(1000).program, 19);
  EXPECT_FALSE(first.instrumentAt(0).drums());
  EXPECT_TRUE(first.soundingAt(0));
  EXPECT_TRUE(first.soundingAt(499));
  EXPECT_FALSE(first.soundingAt(500));
  EXPECT_TRUE(first.soundingAt(1000 + brisola::sequencer::kShortestLightMs - 1));
  EXPECT_FALSE(first.soundingAt(1000 + brisola::sequencer::kShortestLightMs));
  const auto& kit = facts.channels[9];
  EXPECT_EQ(kit.trackName, "Kit");
  EXPECT_EQ(kit.instrumentAt(0).bank, kDrumBank);
  EXPECT_TRUE(kit.instrumentAt(0).drums());
  EXPECT_FALSE(kit.soundingAt(499));
  EXPECT_TRUE(kit.soundingAt(500));
}

TEST(SongFacts, GivesNoneForWhatIsNoSong) {
  const SongFacts none = readSongFacts(text("not a song"));
  EXPECT_TRUE(none.lyrics.empty());
  EXPECT_TRUE(none.title.empty());
  EXPECT_FALSE(none.channels[0].used);
  EXPECT_TRUE(readSongFactsFile("/nonexistent/song.mid").tempos.empty());
}

// The songs with words that Debian ships, where they are installed.
TEST(SongFacts, ReadsTheWordsOfDebiansSongs) {
  const std::string kar = "/usr/share/doc/mma/examples/lyrics/twinkle-kar.kar";
  const std::string mid = "/usr/share/doc/mma/examples/lyrics/twinkle.mid";
  const std::string blues = "/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid";
  if (!std::filesystem::exists(kar) || !std::filesystem::exists(blues))
    GTEST_SKIP() << "mma or openttd-openmsx is not installed";
  const SongFacts karaoke = readSongFactsFile(kar);
  EXPECT_EQ(karaoke.title, "Twinkle, Twinkle, Little Star");
  ASSERT_EQ(karaoke.lyrics.size(), 12u);
  EXPECT_EQ(karaoke.lyrics[0].text(), "Twinkle, Twinkle little star; ");
  EXPECT_TRUE(karaoke.lyrics[6].startsParagraph);
  const SongFacts lyrics = readSongFactsFile(mid);
  ASSERT_EQ(lyrics.lyrics.size(), 12u);
  EXPECT_EQ(lyrics.lyrics[1].text(), "How I wonder what you are. ");
  // 144 lyric events on its second track and 6 stray ones on its third.
  const SongFacts city = readSongFactsFile(blues);
  size_t syllables = 0;
  for (const LyricLine& line : city.lyrics) syllables += line.syllables.size();
  EXPECT_EQ(syllables, 144u);
  EXPECT_EQ(city.title, "If You're Going to the City");
}

}  // namespace
