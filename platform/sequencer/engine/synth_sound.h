#pragma once
// Internal to the sequencer library and its tests.
// One FluidSynth synthesizer with one SoundFont loaded into it: the part of the synth that a
// change of SoundFont replaces whole. A new one is built away from the audio thread while
// the old one plays on; only the exchange happens under the engine's lock.
//
// Samples load on demand: the SoundFont's sample data is read only for the instruments that
// keepLoaded() names (and the power-on ones), so a program change must select one of those
// for the audio thread never to read the file. A sound made for a song (loadCut) plays a cut
// of the SoundFont instead, every sample of which is read when it is made: it renders every
// frame of that song as the whole SoundFont would.

#include <fluidsynth.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sequencer/soundfont/song_notes.h"
#include "platform/sequencer/soundfont/song_presets.h"
#include "platform/sequencer/soundfont/soundfont_file.h"

namespace brisola::sequencer {

class SynthSound {
 public:
  // 'cpuCores' > 1 lets FluidSynth render voices on that many threads (offline rendering).
  // Null, with the error in plain words, when 'path' cannot be used.
  static std::unique_ptr<SynthSound> load(const std::string& path, int cpuCores,
                                          std::string& error);
  // A sound for the song whose notes are 'notes', from the cut of 'file' to them (from the
  // whole file, with the song's presets kept loaded, when it cannot be cut). Null with the
  // error when the file cannot be used or changed since it was opened.
  static std::unique_ptr<SynthSound> loadCut(std::shared_ptr<const SoundFontFile> file,
                                             const SongNotes& notes, int cpuCores,
                                             std::string& error);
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

  // Whether this sound is the cut of its file that loadCut() makes for 'notes', so that a
  // song with those notes can play on with it without reading anything.
  bool isCutFor(const SongNotes& notes) const;

  const std::string& path() const { return file_->path(); }
  const std::shared_ptr<const SoundFontFile>& file() const { return file_; }
  fluid_synth_t* fluid() const { return synth_; }

 private:
  SynthSound() = default;
  // The synth, reading the SoundFont FluidSynth knows as 'loaderName'.
  static std::unique_ptr<SynthSound> create(std::shared_ptr<const SoundFontFile> file,
                                            const std::string& loaderName, int cpuCores,
                                            std::string& error);

  std::shared_ptr<const SoundFontFile> file_;  // closed after the synth that reads it is gone
  std::string cutName_;                        // the cut it plays, if any
  std::vector<uint8_t> cutData_;               // and that cut's preset data
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int soundFontId_ = FLUID_FAILED;
  std::vector<PresetId> kept_;
};

}  // namespace brisola::sequencer
