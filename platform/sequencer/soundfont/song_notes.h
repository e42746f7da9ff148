#pragma once
// Internal to the sequencer library and its tests.
// What of a song decides the cut of a SoundFont made for it (see soundfont_cut.h), found once
// when it opens: the presets it can select, and per channel the notes it plays under each
// program the channel may have at that moment. Programs, not presets, are followed: a note
// is given to every preset of its program, in any bank, and to the preset FluidSynth falls
// back to when the font lacks the one selected. Any thread but the audio thread.

#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/sequencer/reader/song.h"
#include "platform/sequencer/soundfont/song_presets.h"
#include "platform/sequencer/soundfont/soundfont_cut.h"

namespace brisola::sequencer {

struct SongNotes {
  // The presets the song can select (see presetsSongCanSelect).
  std::vector<PresetId> presets;
  struct Played {
    int channel = 0;
    int program = 0;
    NoteSet notes;
  };
  std::vector<Played> played;
  // Channels that may be a drum part, and those that may play melodic instruments: one bit
  // per MIDI channel, by its number.
  std::bitset<kMidiChannels> drums, melodic;
  // A channel mode message may take notes and programs to other channels: every note may then
  // sound under every preset.
  bool anyChannel = false;
  // Tests: the whole SoundFont is played instead of a cut.
  bool wholeFont = false;
};

// The song's notes, with 'presets' the presets it can select.
SongNotes songNotes(const Song& song, std::vector<PresetId> presets);

// The presets of 'hydra' a song with 'notes' may select, each with the notes that may sound
// under it: under a melodic preset, every key the transpose can take its notes to, so that
// no transpose, set before the song opens or while it plays, needs another cut.
SoundFontUse soundFontUse(const SongNotes& notes, const SoundFontHydra& hydra);

}  // namespace brisola::sequencer
