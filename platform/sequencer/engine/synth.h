#pragma once
// Internal to the sequencer library and its tests.
// The engine's synthesizer: the sound it plays with (a FluidSynth synth with its SoundFont,
// see SynthSound, which a change of SoundFont replaces) and the messages it is sent.
// Whoever renders owns it: the engine lets one thread at a time touch it (the renderer under
// the engine's lock, or the UI thread while it holds that lock), so FluidSynth's own API lock
// is switched off. After the SoundFont is loaded no member allocates, except keepLoaded().
// Without a sound it renders silence and drops what it is sent.

#include <fluidsynth.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sequencer/engine/synth_sound.h"
#include "platform/sequencer/reader/song.h"
#include "platform/sequencer/soundfont/song_presets.h"

namespace brisola::sequencer {

class Synth {
 public:
  // 'cpuCores' > 1 lets FluidSynth render voices on that many threads (offline rendering).
  explicit Synth(int cpuCores = 1);
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // Loads the SoundFont into a new sound that replaces the current one; false with the cause
  // in 'error' (and the current sound kept) when it cannot be used.
  bool loadSoundFont(const std::string& path, std::string& error);
  // A sound for this synth, built on any thread but the audio thread (see SynthSound::load).
  std::unique_ptr<SynthSound> makeSound(const std::string& path, std::string& error) const;
  // A sound for one song: the cut of the SoundFont to its notes (see SynthSound::loadCut).
  std::unique_ptr<SynthSound> makeSound(const std::string& path, const SongNotes& notes,
                                        std::string& error) const;
  std::unique_ptr<SynthSound> makeSound(std::shared_ptr<const SoundFontFile> file,
                                        const SongNotes& notes, std::string& error) const;
  // Plays with 'sound' from now on and hands back the previous one, silenced, to be destroyed
  // outside the engine's lock. Reset to the power-on state.
  std::unique_ptr<SynthSound> exchangeSound(std::unique_ptr<SynthSound> sound);
  // The master gain, kept for every sound exchanged in later (FluidSynth's 0.2 until set).
  void setGain(float gain);
  const SynthSound* sound() const { return sound_.get(); }

  // See SynthSound::keepLoaded; false also when there is no sound.
  bool keepLoaded(const std::vector<PresetId>& presets);
  // The presets kept loaded now (the SoundFont has each of them), sorted.
  const std::vector<PresetId>& keptLoaded() const;

  // Sends one message. Note messages on a channel without an instrument are kept away from
  // FluidSynth 2.3.1, which dereferences the missing preset in mono and legato mode.
  void send(const MidiMessage& message) noexcept;
  // Every sounding note ends now and the pedals are released, on all 16 channels.
  void silence();
  // The notes sounding on 'channels' (one bit per channel, bit 0 the first) end as a note-off
  // ends them, with their release, also those a pedal holds; the pedals keep their place for
  // the notes that come after. Nothing else of those channels, nor any other channel, changes.
  void releaseChannels(uint16_t channels) noexcept;
  // A note the synth sounds: held by its key, or by a pedal only.
  struct SoundingNote {
    int channel = 0, key = 0, velocity = 0;
    bool keyHeld = false;
  };
  // The notes sounding now, each once (a note of several voices is one note).
  std::vector<SoundingNote> soundingNotes() const;
  // Strikes 'notes' again, so that music held over a change of sound goes on with the new
  // one; a note only the pedal held is released at once, for the pedal to hold.
  void strikeAgain(const std::vector<SoundingNote>& notes);
  // Back to the power-on state (programs, controllers, effects, GS bank selects, which a GM or
  // XG reset message changes); silences everything.
  void reset();
  // The channel plays a drum kit: the GM drum channel, or one whose instrument is from the
  // drum bank (a GS rhythm part, an XG drum bank).
  bool playsDrums(int channel) const noexcept;
  // The most voices that sound at once.
  int polyphony() const;
  // Renders 'frames' frames. FluidSynth renders in 64-frame blocks and applies messages at
  // the start of the next block it renders.
  void render(float* left, float* right, size_t frames) noexcept;

  // Sees every message that reaches FluidSynth, in order (tests; set before rendering).
  using Observer = void (*)(void* context, const MidiMessage& message);
  void setObserver(Observer observer, void* context);

  fluid_synth_t* fluid() const { return synth_; }
  // The settings an audio driver for this synth is made with; they outlive every sound.
  fluid_settings_t* settings() const { return settings_; }

 private:
  bool channelHasPreset(int channel) const;
  bool channelPlaysMono(int channel) const;

  int cpuCores_ = 1;
  fluid_settings_t* settings_ = nullptr;
  std::unique_ptr<SynthSound> sound_;
  fluid_synth_t* synth_ = nullptr;  // the sound's, or null
  std::optional<float> gain_;
  Observer observer_ = nullptr;
  void* observerContext_ = nullptr;
};

}  // namespace brisola::sequencer
