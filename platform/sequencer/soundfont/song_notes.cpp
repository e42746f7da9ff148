#include "platform/sequencer/soundfont/song_notes.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "platform/sequencer/device_types.h"
#include "platform/sequencer/reader/song_store.h"

namespace brisola::sequencer {

namespace {
constexpr uint8_t kFirstModeController = 124;  // omni off, omni on, mono, poly
}  // namespace

namespace {

// Follows the programs each channel may have (0 at power-on and after a reset message) and
// hands out the note sets of those programs, which a note-on adds to.
class ProgramFollower {
 public:
  ProgramFollower() {
    for (int channel = 0; channel < kMidiChannels; ++channel) {
      programs_[channel].set(0);
      follow(channel);
    }
  }

  // Takes a message that is not a note; returns the channels whose programs it changed.
  std::bitset<kMidiChannels> apply(const MidiMessage& message) {
    std::bitset<kMidiChannels> changed;
    const int channel = message.status & 0x0F;
    switch (message.status & 0xF0) {
      case 0xB0:
        if (message.data1 >= kFirstModeController) anyChannel_ = true;
        break;
      case 0xC0:
        // After a mode message a program change may not reach its channel.
        if (!anyChannel_) programs_[channel].reset();
        programs_[channel].set(message.data1 & 0x7F);
        follow(channel);
        changed.set(channel);
        break;
      case 0xF0:
        if (message.status != 0xF0) break;
        // A GM, GS or XG reset sets every program to 0; a GS message may make any channel a
        // drum part, and XG bank selects too once an XG reset has been received.
        hasSysex_ = true;
        for (int c = 0; c < kMidiChannels; ++c) {
          if (programs_[c].test(0)) continue;
          programs_[c].set(0);
          follow(c);
          changed.set(c);
        }
        break;
    }
    return changed;
  }

  const std::vector<NoteSet*>& current(int channel) const { return current_[channel]; }

  void finish(SongNotes& result) {
    for (auto& [key, notes] : played_) {
      if (!notes.empty()) result.played.push_back({key / 128, key % 128, notes});
    }
    for (int channel = 0; channel < kMidiChannels; ++channel) {
      result.drums[channel] = hasSysex_ || channel == kDrumChannel;
      result.melodic[channel] = hasSysex_ || channel != kDrumChannel;
    }
    result.anyChannel = anyChannel_;
  }

 private:
  void follow(int channel) {
    std::bitset<128>& programs = programs_[channel];
    current_[channel].clear();
    for (size_t p = programs._Find_first(); p < programs.size(); p = programs._Find_next(p))
      current_[channel].push_back(&played_[channel * 128 + static_cast<int>(p)]);
  }

  std::array<std::bitset<128>, kMidiChannels> programs_;
  std::map<int, NoteSet> played_;  // by channel * 128 + program; its elements never move
  std::array<std::vector<NoteSet*>, kMidiChannels> current_;
  bool hasSysex_ = false;
  bool anyChannel_ = false;
};

// Any song: every message in playing order.
void followMessages(const Song& song, ProgramFollower& follower) {
  auto cursor = song.makeCursor();
  cursor->seek(0);
  for (uint64_t frame = 0; cursor->peek(frame);) {
    const MidiMessage message = cursor->next().message;
    const uint8_t kind = message.status & 0xF0;
    if (kind == 0x90) {
      if (message.data2 == 0) continue;
      for (NoteSet* notes : follower.current(message.status & 0x0F))
        notes->add(message.data1, message.data2);
    } else if (kind != 0x80) {
      follower.apply(message);
    }
  }
}

// A song read from a file holds its notes apart, each track's sorted by start: each channel's
// programs are followed through the other messages once, and the notes of each track are
// then matched against that, without merging the tracks (a tenth of the time on a song of
// millions of notes).
void followStore(const SongStore& song, ProgramFollower& follower) {
  struct Step {
    uint64_t frame;  // note-ons from this frame on: they come after its other messages
    std::vector<NoteSet*> sets;
  };
  std::array<std::vector<Step>, kMidiChannels> steps;
  for (int channel = 0; channel < kMidiChannels; ++channel)
    steps[channel].push_back({0, follower.current(channel)});
  for (size_t i = 0; i < song.setupCount(); ++i) {
    const TimedMessage timed = song.setupMessage(i);
    const std::bitset<kMidiChannels> changed = follower.apply(timed.message);
    for (int channel = 0; channel < kMidiChannels; ++channel) {
      if (!changed.test(channel)) continue;
      std::vector<Step>& channelSteps = steps[channel];
      if (channelSteps.back().frame == timed.frame) channelSteps.pop_back();
      channelSteps.push_back({timed.frame, follower.current(channel)});
    }
  }
  const SongParts& parts = song.parts();
  for (const NoteSpan& track : parts.noteTracks) {
    std::array<size_t, kMidiChannels> at{};
    for (uint32_t n = track.begin; n < track.end; ++n) {
      const NoteRecord& note = parts.notes[n];
      if (note.velocity() == 0) continue;
      const int channel = note.channel();
      const std::vector<Step>& channelSteps = steps[channel];
      size_t& step = at[channel];
      while (step + 1 < channelSteps.size() && channelSteps[step + 1].frame <= note.start()) ++step;
      for (NoteSet* notes : channelSteps[step].sets) notes->add(note.key(), note.velocity());
    }
  }
}

// The notes 'notes' may become under any transpose: each key's velocities on every key up to
// kMostSemitones away.
NoteSet transposed(const NoteSet& notes) {
  NoteSet result;
  for (int key = 0; key < 128; ++key) {
    if (notes.velocities[key].none()) continue;
    for (int to = std::max(key - kMostSemitones, 0); to <= std::min(key + kMostSemitones, 127);
         ++to)
      result.velocities[to] |= notes.velocities[key];
  }
  return result;
}

// The transpose shifts the notes of every channel that plays a melodic preset and none of a
// drum kit's: a preset out of the drum bank is given what its notes may be shifted to.
void widenForTranspose(SoundFontUse& use) {
  for (auto& [preset, set] : use) {
    if (preset.bank != kDrumBank) set = transposed(set);
  }
}

}  // namespace

SongNotes songNotes(const Song& song, std::vector<PresetId> presets) {
  SongNotes result;
  result.presets = std::move(presets);
  ProgramFollower follower;
  if (const auto* store = dynamic_cast<const SongStore*>(&song)) {
    followStore(*store, follower);
  } else {
    followMessages(song, follower);
  }
  follower.finish(result);
  return result;
}

SoundFontUse soundFontUse(const SongNotes& notes, const SoundFontHydra& hydra) {
  SoundFontUse use;
  // The presets selected that the font has, and those FluidSynth falls back to when it lacks
  // one: bank 0 of the program, then program 0 (melodic); the standard kit (drums).
  for (const PresetId& preset : notes.presets) {
    if (hydra.has(preset)) {
      use[preset];
      continue;
    }
    if (preset.bank == kDrumBank) {
      use[{kDrumBank, 0}];
    } else {
      use[{0, preset.program}];
      if (!hydra.has({0, preset.program})) use[{0, 0}];
    }
  }
  if (notes.anyChannel) {
    NoteSet all;
    for (const SongNotes::Played& played : notes.played) all |= played.notes;
    for (auto& [preset, set] : use) set = all;
    widenForTranspose(use);
    return use;
  }
  for (const SongNotes::Played& played : notes.played) {
    const bool drums = notes.drums.test(played.channel);
    const bool melodic = notes.melodic.test(played.channel);
    for (auto& [preset, set] : use) {
      bool reached = false;
      if (preset.program == played.program) {
        // A melodic channel may select any bank; a drum part always selects the drum bank.
        reached = melodic || (drums && preset.bank == kDrumBank);
      } else if (preset.program == 0) {
        reached = (melodic && preset.bank == 0 && !hydra.has({0, played.program})) ||
                  (drums && preset.bank == kDrumBank && !hydra.has({kDrumBank, played.program}));
      }
      if (reached) set |= played.notes;
    }
  }
  widenForTranspose(use);
  return use;
}

}  // namespace brisola::sequencer
