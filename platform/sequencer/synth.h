#pragma once
// The engine's one FluidSynth synthesizer: settings, SoundFont and the messages it is sent.
// Whoever renders owns it: the engine lets one thread at a time touch it (the renderer under
// the engine's lock, or the UI thread while it holds that lock), so FluidSynth's own API lock
// is switched off. After the SoundFont is loaded no member allocates.

#include <fluidsynth.h>

#include <cstddef>
#include <string>

#include "platform/sequencer/song.h"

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

  // Sends one message. Note messages on a channel without an instrument are kept away from
  // FluidSynth 2.3.1, which dereferences the missing preset in mono and legato mode.
  void send(const MidiMessage& message);
  // Every sounding note ends now and the pedals are released, on all 16 channels.
  void silence();
  // Back to the power-on state (programs, controllers, effects); silences everything.
  void reset();
  // Renders 'frames' frames. FluidSynth renders in 64-frame blocks and applies messages at
  // the start of the next block it renders.
  void render(float* left, float* right, size_t frames);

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
  Observer observer_ = nullptr;
  void* observerContext_ = nullptr;
};

}  // namespace brisola::sequencer
