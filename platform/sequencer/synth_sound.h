#pragma once
// Internal to the sequencer library and its tests.
// One FluidSynth synthesizer with one SoundFont loaded into it: the part of the synth that a
// change of SoundFont replaces whole. A new one is built away from the audio thread while
// the old one plays on; only the exchange happens under the engine's lock.
//
// Samples load on demand: the SoundFont's sample data is read only for the instruments that
// keepLoaded() names (and the power-on ones), so a program change must select one of those
// for the audio thread never to read the file.

#include <fluidsynth.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sequencer/song_presets.h"
#include "platform/sequencer/soundfont_file.h"

namespace brisola::sequencer {

class SynthSound {
 public:
  // 'cpuCores' > 1 lets FluidSynth render voices on that many threads (offline rendering).
  // Null, with the cause in plain words, when 'path' cannot be used.
  static std::unique_ptr<SynthSound> load(const std::string& path, int cpuCores,
                                          std::string& cause);
  ~SynthSound();
  SynthSound(const SynthSound&) = delete;
  SynthSound& operator=(const SynthSound&) = delete;

  // Loads the samples of these presets and keeps them loaded until the next call, which
  // releases those it does not name again. Presets the SoundFont lacks are left out. Reads
  // the SoundFont file and allocates: never on the audio thread. False when the file changed
  // since it was loaded or could not be read: what it loaded may then be incomplete, and this
  // sound must not play any more (load the file again).
  bool keepLoaded(const std::vector<PresetId>& presets);
  const std::vector<PresetId>& keptLoaded() const { return kept_; }

  const std::string& path() const { return file_->path(); }
  fluid_synth_t* fluid() const { return synth_; }

 private:
  SynthSound() = default;

  std::unique_ptr<SoundFontFile> file_;  // closed after the synth that reads it is gone
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int soundFontId_ = FLUID_FAILED;
  std::vector<PresetId> kept_;
};

}  // namespace brisola::sequencer
