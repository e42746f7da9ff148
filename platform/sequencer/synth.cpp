#include "platform/sequencer/synth.h"

#include <algorithm>

#include "platform/sequencer/soundfont_files.h"

namespace brisola::sequencer {

namespace {
constexpr int kChannels = 16;
constexpr int kSustainPedal = 64;
constexpr int kLegatoPedal = 68;
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;
// Roland and Yamaha reset messages name device 16 (0x10); FluidSynth ignores them otherwise.
constexpr int kDeviceId = 16;
}  // namespace

Synth::Synth(int cpuCores) {
  // FluidSynth warns from the rendering thread (a missing instrument, polyphony exceeded):
  // nothing may log there.
  for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
    fluid_set_log_function(level, nullptr, nullptr);
  }
  settings_ = new_fluid_settings();
  fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
  fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings_, "synth.device-id", kDeviceId);
  fluid_settings_setint(settings_, "synth.cpu-cores", std::max(1, cpuCores));
  // Reading every sample of a large SoundFont costs a few hundred milliseconds and its whole
  // size in memory; a song needs a small part of them (see keepLoaded).
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
  synth_ = new_fluid_synth(settings_);
  if (synth_) {
    if (fluid_sfloader_t* loader = newCountingSoundFontLoader(settings_))
      fluid_synth_add_sfloader(synth_, loader);
  }
}

Synth::~Synth() {
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

bool Synth::loadSoundFont(const std::string& path, std::string& error) {
  if (!synth_) {
    error = "The synthesizer could not be created.";
    return false;
  }
  soundFontId_ = fluid_synth_sfload(synth_, path.c_str(), 1);
  if (soundFontId_ == FLUID_FAILED) {
    error = "The SoundFont " + path + " could not be loaded.";
    return false;
  }
  return true;
}

void Synth::keepLoaded(const std::vector<PresetId>& presets) {
  fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth_, soundFontId_);
  if (!font) return;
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
}

bool Synth::channelHasPreset(int channel) const {
  return fluid_synth_get_channel_preset(synth_, channel) != nullptr;
}

bool Synth::channelPlaysMono(int channel) const {
  int basic = 0, mode = 0, value = 0;
  if (fluid_synth_get_basic_channel(synth_, channel, &basic, &mode, &value) == FLUID_OK &&
      (mode == FLUID_CHANNEL_MODE_OMNION_MONO || mode == FLUID_CHANNEL_MODE_OMNIOFF_MONO)) {
    return true;
  }
  int legato = 0;
  return fluid_synth_get_cc(synth_, channel, kLegatoPedal, &legato) == FLUID_OK && legato >= 64;
}

namespace {
// Universal system exclusive, sub-ID 08: MIDI Tuning (bulk dumps and note tuning changes).
bool isTuningMessage(const MidiMessage& message) {
  return message.status == 0xF0 && message.sysex && message.sysexLength >= 3 &&
         (message.sysex[0] == 0x7E || message.sysex[0] == 0x7F) && message.sysex[2] == 0x08;
}
}  // namespace

void Synth::send(const MidiMessage& message) {
  if (observer_) observer_(observerContext_, message);
  const int channel = message.status & 0x0F;
  int kind = message.status & 0xF0;
  if (kind == 0x90 && message.data2 == 0) kind = 0x80;
  switch (kind) {
    case 0x80:
      if (channelHasPreset(channel)) {
        fluid_synth_noteoff(synth_, channel, message.data1);
      } else if (channelPlaysMono(channel)) {
        // A mono note-off may start the previous held note, which needs the missing preset.
        fluid_synth_cc(synth_, channel, kAllNotesOff, 0);
      } else {
        fluid_synth_noteoff(synth_, channel, message.data1);
      }
      break;
    case 0x90:
      if (channelHasPreset(channel))
        fluid_synth_noteon(synth_, channel, message.data1, message.data2);
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth_, channel, message.data1, message.data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth_, channel, message.data1, message.data2);
      break;
    case 0xC0:
      fluid_synth_program_change(synth_, channel, message.data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth_, channel, message.data1);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(synth_, channel, message.data1 | (message.data2 << 7));
      break;
    case 0xF0:
      // FluidSynth builds a new tuning table for a MIDI Tuning message: an allocation, and
      // sends run on the audio thread. Such messages are left out.
      if (isTuningMessage(message)) break;
      if (message.status == 0xF0 && message.sysex && message.sysexLength > 0) {
        fluid_synth_sysex(synth_, reinterpret_cast<const char*>(message.sysex),
                          static_cast<int>(message.sysexLength), nullptr, nullptr, nullptr, 0);
      }
      break;
  }
}

void Synth::silence() {
  for (int channel = 0; channel < kChannels; ++channel) {
    fluid_synth_cc(synth_, channel, kSustainPedal, 0);
    fluid_synth_cc(synth_, channel, kAllSoundOff, 0);
  }
}

void Synth::reset() {
  silence();
  fluid_synth_system_reset(synth_);
}

void Synth::render(float* left, float* right, size_t frames) {
  fluid_synth_write_float(synth_, static_cast<int>(frames), left, 0, 1, right, 0, 1);
}

void Synth::setObserver(Observer observer, void* context) {
  observer_ = observer;
  observerContext_ = context;
}

}  // namespace brisola::sequencer
