#pragma once
// Internal to the sequencer library and its tests.
// The engine's one FluidSynth synthesizer: settings, SoundFont and the messages it is sent.
// Whoever renders owns it: the engine lets one thread at a time touch it (the renderer under
// the engine's lock, or the UI thread while it holds that lock), so FluidSynth's own API lock
// is switched off. After the SoundFont is loaded no member allocates, except keepLoaded().
//
// Samples load on demand: the SoundFont's sample data is read only for the instruments that
// keepLoaded() names (and the power-on ones), so a program change must select one of those
// for the audio thread never to read the file.

#include <fluidsynth.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/sequencer/song.h"
#include "platform/sequencer/song_presets.h"

namespace brisola::sequencer {

class Synth {
 public:
  // 'cpuCores' > 1 lets FluidSynth render voices on that many threads (offline rendering).
  explicit Synth(int cpuCores = 1);
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // Loads the SoundFont; false with a sentence in 'error' when it cannot be read.
  bool loadSoundFont(const std::string& path, std::string& error);

  // Loads the samples of these presets and keeps them loaded until the next call, which
  // releases those it does not name again. Presets the SoundFont lacks are left out. Reads
  // the SoundFont file and allocates: never on the audio thread.
  void keepLoaded(const std::vector<PresetId>& presets);
  // The presets kept loaded now (the SoundFont has each of them), sorted.
  const std::vector<PresetId>& keptLoaded() const { return kept_; }

  // Sends one message. Note messages on a channel without an instrument are kept away from
  // FluidSynth 2.3.1, which dereferences the missing preset in mono and legato mode.
  void send(const MidiMessage& message) noexcept;
  // Every sounding note ends now and the pedals are released, on all 16 channels.
  void silence();
  // Back to the power-on state (programs, controllers, effects); silences everything.
  void reset();
  // Renders 'frames' frames. FluidSynth renders in 64-frame blocks and applies messages at
  // the start of the next block it renders.
  void render(float* left, float* right, size_t frames) noexcept;

  // Sees every message that reaches FluidSynth, in order (tests; set before rendering).
  using Observer = void (*)(void* context, const MidiMessage& message);
  void setObserver(Observer observer, void* context);

  fluid_synth_t* fluid() const { return synth_; }
  fluid_settings_t* settings() const { return settings_; }

 private:
  bool channelHasPreset(int channel) const;
  bool channelPlaysMono(int channel) const;

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int soundFontId_ = FLUID_FAILED;
  std::vector<PresetId> kept_;
  Observer observer_ = nullptr;
  void* observerContext_ = nullptr;
};

}  // namespace brisola::sequencer
