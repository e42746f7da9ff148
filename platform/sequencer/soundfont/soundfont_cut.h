#pragma once
// Internal to the sequencer library, its tests and its fuzzer.
// A SoundFont cut to a song: of the presets it can select, only the zones its notes reach,
// and only the instruments and samples those zones use. FluidSynth picks the zones of a note
// by key and velocity range alone (preset zone, then instrument zone), so a zone that none of
// a preset's notes falls in never sounds, and leaving it out changes no rendered frame. Zones
// without an instrument or sample (the global ones) are always kept. Any thread.

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/sequencer/soundfont/song_presets.h"
#include "platform/sequencer/soundfont/soundfont_hydra.h"

namespace brisola::sequencer {

// The notes that may sound under one preset: for each key, the velocities it is played at.
struct NoteSet {
  std::array<std::bitset<128>, 128> velocities;

  void add(int key, int velocity) { velocities[key & 127].set(velocity & 127); }
  NoteSet& operator|=(const NoteSet& other);
  bool empty() const;
};

// The presets a song needs and the notes that may sound under each. A preset named with no
// notes is kept without zones, so that selecting it finds it as in the whole font.
using SoundFontUse = std::map<PresetId, NoteSet>;

// The pdta list (LIST chunk, header included) of the cut of 'hydra' to 'use', in the original
// order with the indices renumbered; presets of 'use' the font lacks are left out.
std::vector<uint8_t> cutPresetData(const SoundFontHydra& hydra, const SoundFontUse& use);

}  // namespace brisola::sequencer
