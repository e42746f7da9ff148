#include <algorithm>
#include <span>

#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_entries.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/reader/song_facts.h"
#include "platform/sequencer/reader/song_reader.h"

namespace brisola::fuzz {
namespace {

using sequencer::FrameRank;
using sequencer::kSampleRate;
using sequencer::MidiMessage;
using sequencer::Song;
using sequencer::TimedMessage;

// Walks the cursor from 'frame', checking the order the engine relies on: frames never go
// back, on one frame the ranks never go down (but a note that ends where it began is released
// right after it sounds), and every sysex pointer lies inside its message.
void walkFrom(const Song& song, Song::Cursor& cursor, uint64_t frame, size_t limit) {
  cursor.seek(frame);
  uint64_t next = 0, previous = frame;
  FrameRank rank = FrameRank::NoteOff;
  MidiMessage last;
  for (size_t n = 0; n < limit && cursor.peek(next); ++n) {
    TimedMessage message = cursor.next();
    if (message.frame != next || message.frame < previous) __builtin_trap();
    const FrameRank now = frameRank(message.message);
    const bool ownRelease = now == FrameRank::NoteOff && frameRank(last) == FrameRank::NoteOn &&
                            (last.status & 0x0F) == (message.message.status & 0x0F) &&
                            last.data1 == message.message.data1;
    if (n > 0 && message.frame == previous && now < rank && !ownRelease) __builtin_trap();
    if (n == 0 || message.frame != previous || !ownRelease) rank = now;
    if (message.message.status == 0xF0 && message.message.sysexLength > 0) {
      volatile uint8_t edge = message.message.sysex[0];
      edge = message.message.sysex[message.message.sysexLength - 1];
      (void)edge;
    }
    previous = message.frame;
    last = message.message;
  }
}

void walkSong(const Song& song) {
  const uint64_t length = song.lengthFrames();
  auto cursor = song.makeCursor();
  walkFrom(song, *cursor, 0, 2'000'000);
  const uint64_t positions[] = {length / 3, length / 2, length > 0 ? length - 1 : 0, length,
                                length + kSampleRate};
  for (uint64_t frame : positions) {
    walkFrom(song, *cursor, frame, 1000);
    uint64_t previous = 0;
    song.forEachSetupBefore(frame, [&](const TimedMessage& message) {
      if (message.frame < previous || message.frame >= std::max<uint64_t>(frame, 1))
        __builtin_trap();
      if ((message.message.status & 0xF0) == 0x90 || (message.message.status & 0xF0) == 0x80)
        __builtin_trap();  // the setup holds no notes
      previous = message.frame;
    });
    // The chase holds setup messages before the frame too, and never more than all of them.
    size_t all = 0, chased = 0;
    song.forEachSetupBefore(frame, [&](const TimedMessage&) { ++all; });
    song.forEachChaseMessageBefore(frame, [&](const TimedMessage& message) {
      if (message.frame >= std::max<uint64_t>(frame, 1)) __builtin_trap();
      ++chased;
    });
    if (chased > all) __builtin_trap();
  }
}

// What the song says of itself, read apart from its sound: every line has a syllable, the
// syllables and the channels' sounding spans come in order.
void checkFacts(std::span<const uint8_t> bytes) {
  const sequencer::SongFacts facts = sequencer::readSongFacts(bytes);
  uint32_t previous = 0;
  for (const sequencer::LyricLine& line : facts.lyrics) {
    if (line.syllables.empty()) __builtin_trap();
    for (const sequencer::TimedText& syllable : line.syllables) {
      if (syllable.ms < previous) __builtin_trap();
      previous = syllable.ms;
    }
  }
  for (const sequencer::ChannelFacts& channel : facts.channels) {
    uint32_t end = 0;
    for (const sequencer::SoundingSpan& span : channel.sounding) {
      if (span.fromMs < end || span.toMs <= span.fromMs) __builtin_trap();
      end = span.toMs;
    }
  }
  (void)facts.lyricsText();
  (void)sequencer::lyricPlaceAt(facts.lyrics, facts.lengthMs / 2);
}

}  // namespace

void runSmfInput(const uint8_t* data, size_t size) {
  checkFacts(std::span<const uint8_t>(data, size));
  sequencer::ReadResult result = sequencer::readSong(std::span<const uint8_t>(data, size));
  if (!result.song) {
    if (result.error.category == sequencer::ReadErrorCategory::None) __builtin_trap();
    if (result.error.message.empty() || result.error.offset > size) __builtin_trap();
    return;
  }
  walkSong(*result.song);
  playBriefly(result.song);
}

}  // namespace brisola::fuzz
