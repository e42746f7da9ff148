#include "platform/sequencer/engine/synth_sound.h"

#include <algorithm>

#include "platform/sequencer/output/library_messages.h"
#include "platform/sequencer/reader/song.h"
#include "platform/sequencer/reader/synth_state_model.h"
#include "platform/sequencer/soundfont/soundfont_cut.h"
#include "platform/sequencer/soundfont/soundfont_loader.h"

namespace brisola::sequencer {

std::unique_ptr<SynthSound> SynthSound::load(const std::string& path, int cpuCores,
                                             std::string& error) {
  std::shared_ptr<const SoundFontFile> file = SoundFontFile::open(path, error);
  if (!file) return nullptr;
  return create(file, file->loaderName(), cpuCores, error);
}

std::unique_ptr<SynthSound> SynthSound::loadCut(std::shared_ptr<const SoundFontFile> file,
                                                const SongNotes& notes, int cpuCores,
                                                std::string& error) {
  if (file->damagedSinceOpen()) {
    error = damagedSoundFontCause(file->path());
    return nullptr;
  }
  if (!file->hydra() || notes.wholeFont) {
    std::unique_ptr<SynthSound> sound = create(file, file->loaderName(), cpuCores, error);
    if (sound && !sound->keepLoaded(notes.presets)) {
      error = damagedSoundFontCause(file->path());
      return nullptr;
    }
    return sound;
  }
  const SoundFontUse use = soundFontUse(notes, *file->hydra());
  std::vector<uint8_t> cut = cutPresetData(*file->hydra(), use);
  std::string name = file->registerCut(cut);
  std::unique_ptr<SynthSound> sound = create(file, name, cpuCores, error);
  if (!sound) {
    unregisterHeldSoundFont(name);
    return nullptr;
  }
  sound->cutName_ = std::move(name);
  sound->cutData_ = std::move(cut);
  // Every preset of the cut stays loaded: its zones are only those the song reaches.
  std::vector<PresetId> presets;
  for (const auto& entry : use) presets.push_back(entry.first);
  if (!sound->keepLoaded(presets)) {
    error = damagedSoundFontCause(file->path());
    return nullptr;
  }
  return sound;
}

std::unique_ptr<SynthSound> SynthSound::create(std::shared_ptr<const SoundFontFile> file,
                                               const std::string& loaderName, int cpuCores,
                                               std::string& error) {
  std::unique_ptr<SynthSound> sound(new SynthSound());
  sound->file_ = std::move(file);
  const std::string& path = sound->file_->path();
  // FluidSynth warns from the rendering thread (a missing instrument, polyphony exceeded):
  // nothing may log there.
  quietSoundLibraries();
  sound->settings_ = new_fluid_settings();
  fluid_settings_t* settings = sound->settings_;
  fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings, "synth.device-id", kSynthDeviceId);
  fluid_settings_setint(settings, "synth.cpu-cores", std::max(1, cpuCores));
  // Reading every sample of a large SoundFont costs a few hundred milliseconds and its whole
  // size in memory; a song needs a small part of them (see keepLoaded).
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  sound->synth_ = new_fluid_synth(settings);
  if (!sound->synth_) {
    error = "The synthesizer could not be created.";
    return nullptr;
  }
  fluid_sfloader_t* loader = newCountingSoundFontLoader(settings);
  if (!loader) {
    error = "The synthesizer could not be created.";
    return nullptr;
  }
  fluid_synth_add_sfloader(sound->synth_, loader);
  sound->soundFontId_ = fluid_synth_sfload(sound->synth_, loaderName.c_str(), 1);
  if (sound->soundFontId_ == FLUID_FAILED || sound->file_->damagedSinceOpen()) {
    error = damagedSoundFontCause(path);
    return nullptr;
  }
  return sound;
}

bool SynthSound::isCutFor(const SongNotes& notes) const {
  if (cutName_.empty() || file_->damagedSinceOpen()) return false;
  return cutPresetData(*file_->hydra(), soundFontUse(notes, *file_->hydra())) == cutData_;
}

SynthSound::~SynthSound() {
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
  if (!cutName_.empty()) unregisterHeldSoundFont(cutName_);
}

bool SynthSound::keepLoaded(const std::vector<PresetId>& presets) {
  fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth_, soundFontId_);
  // A file changed in place would give other samples at the offsets read when it loaded.
  if (!font || file_->damagedSinceOpen()) return false;
  std::vector<PresetId> wanted;
  wanted.reserve(presets.size());
  for (const PresetId& preset : presets) {
    if (fluid_sfont_get_preset(font, preset.bank, preset.program)) wanted.push_back(preset);
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  // Pin the new ones first, so that samples both songs share are not read twice.
  for (const PresetId& preset : wanted) {
    if (!std::binary_search(kept_.begin(), kept_.end(), preset))
      fluid_synth_pin_preset(synth_, soundFontId_, preset.bank, preset.program);
  }
  for (const PresetId& preset : kept_) {
    if (!std::binary_search(wanted.begin(), wanted.end(), preset))
      fluid_synth_unpin_preset(synth_, soundFontId_, preset.bank, preset.program);
  }
  kept_ = std::move(wanted);
  // FluidSynth keeps a preset selectable whose samples failed to load, and plays it from
  // missing data: such a sound is given up.
  return !file_->damagedSinceOpen();
}

}  // namespace brisola::sequencer
