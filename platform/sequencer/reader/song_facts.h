#pragma once
// Interface of the sequencer library.
// What a song says of itself beside its sound, for people to read while it plays: its title
// and copyright, its tempo, time and key signatures as they change, its words in time (lyric
// events, or the text events of a karaoke file's words track) and the channels it plays on,
// each with the instruments it selects there and the spans in which its notes sound. Every
// time is in the song's own milliseconds, as a device's position; all text is decoded by
// songText's one decoder. Read from the file's bytes, apart from the song the engine plays.
// Any thread but the audio thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

// A text that comes into force at a moment of the song.
struct TimedText {
  uint32_t ms = 0;
  std::string text;
  friend bool operator==(const TimedText&, const TimedText&) = default;
};

// One line of the words: its syllables as they are sung, each with its moment.
struct LyricLine {
  std::vector<TimedText> syllables;
  bool startsParagraph = false;  // a new verse begins with it
  // The line as it reads, its syllables joined.
  std::string text() const;
};

// What the synth looks up for a channel's program change (bank 128: drums).
struct Instrument {
  uint32_t ms = 0;
  int bank = 0;
  int program = 0;
  bool drums() const { return bank == kDrumBank; }
  friend bool operator==(const Instrument&, const Instrument&) = default;
};

// A stretch of song time in which at least one note of a channel sounds.
struct SoundingSpan {
  uint32_t fromMs = 0;
  uint32_t toMs = 0;  // past the last moment
};

struct ChannelFacts {
  bool used = false;      // the song sends it a message of any kind
  std::string trackName;  // of the track that plays most of its notes, else that first uses it
  // Every instrument it selects, by time; the first is the power-on one (program 0, drums on
  // channel 10) at 0 until the song selects another there.
  std::vector<Instrument> instruments;
  std::vector<SoundingSpan> sounding;  // sorted, apart, each at least kShortestLightMs long
  // The instrument in force at 'ms'.
  Instrument instrumentAt(uint32_t ms) const;
  // Whether a note sounds at 'ms'.
  bool soundingAt(uint32_t ms) const;
};

// A note shorter than this still shows as sounding for this long.
inline constexpr uint32_t kShortestLightMs = 100;

struct SongFacts {
  std::string title;                      // the first track's name, or a karaoke file's title
  std::string copyright;                  // the copyright notice (FF 02)
  std::vector<std::string> information;   // a karaoke file's other headers (@T after the first, @I)
  std::vector<TimedText> tempos;          // "120 BPM" as each tempo comes into force
  std::vector<TimedText> timeSignatures;  // "3/4"
  std::vector<TimedText> keySignatures;   // "G major", "E♭ minor"
  std::vector<LyricLine> lyrics;
  std::array<ChannelFacts, kMidiChannels> channels;
  uint32_t lengthMs = 0;

  // The text in force at 'ms' among 'texts' (empty: none yet).
  static std::string at(const std::vector<TimedText>& texts, uint32_t ms);
  // The words as a whole, a line each, verses apart by a blank line.
  std::string lyricsText() const;
};

// The facts of the Standard MIDI File (bare or in a RIFF RMID form) in 'bytes'; what cannot be
// read is left out, and a file that is no song gives none.
SongFacts readSongFacts(std::span<const uint8_t> bytes);
// The same for the file at 'path', read whole (up to kMaxSongFileBytes).
SongFacts readSongFactsFile(const std::string& path);

// Where the words stand at 'ms': the line being sung (the one whose syllable came last, or
// the first before any has), how many of its syllables are sung, and the line after it.
struct LyricPlace {
  const LyricLine* line = nullptr;  // null when the song has no words
  size_t sung = 0;
  const LyricLine* next = nullptr;
};
LyricPlace lyricPlaceAt(const std::vector<LyricLine>& lyrics, uint32_t ms);

}  // namespace brisola::sequencer
