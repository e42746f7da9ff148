#pragma once
// The songs the benchmarks and the side-by-side comparison play, generated so that every run
// uses the same bytes, and the exact times (from the tempo map) at which their clicks sound.
// Any thread.

#include <cstdint>
#include <vector>

#include "tests/support/smf_builder.h"

namespace brisola::bench {

struct GeneratedSong {
  test::Bytes bytes;
  // Seconds from the start at which each click's note-on sounds (click songs only).
  std::vector<double> onsetSeconds;
};

// About 60 s of General MIDI for all 16 channels: chords, arpeggios, bass, drums, pedals,
// pan, pitch bend, and a tempo change every two beats; its tracks end 'quietSeconds' after
// that (the tail rings out, then nothing sounds).
GeneratedSong densePiece(double quietSeconds = 0);
// Claves on the drum channel from the very start at irregular times (a quarter to four fifths of a
// second apart) under irregular tempo changes, about 60 s.
GeneratedSong clickTrack();
// 30 minutes with 2,000 tempo changes at irregular ticks; a click at the start, every 30 s and
// one just before the end, to measure how far the clock has drifted.
GeneratedSong longTempoSong();

// Songs that are legal but heavy for a chase or a block. 200,000 GM, GS and XG resets over
// about 17 minutes, under a note a second.
GeneratedSong resetStorm();
// All 16 channels selecting every bank (MSB) with every program, about 1.8 MB, under a note a
// second.
GeneratedSong everyBankEveryProgram();
// A million notes on 16 channels that start at the same moment, one second into a
// four-second song.
GeneratedSong millionNoteChord();

// The drum channel and the key of the click (claves): a sharp attack and a short decay.
constexpr uint8_t kDrumChannel = 9;
constexpr uint8_t kClickKey = 75;

}  // namespace brisola::bench
