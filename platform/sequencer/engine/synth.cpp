/*
 * Translates MIDI messages into FluidSynth calls on one replaceable sound and renders that sound
 * into two sample buffers. A sound is built apart by makeSound() and put in place by
 * exchangeSound(), which keeps the borrowed synth pointer in step with the sound that owns it. To
 * carry held music across a change, soundingNotes() has to be read before the exchange and
 * strikeAgain() called after it. Without a sound, messages are dropped and rendering gives
 * silence.
 */
#include "platform/sequencer/engine/synth.h"

#include <algorithm>

namespace brisola::sequencer {

namespace {
// MIDI controller numbers. A pedal counts as down from value 64 up.
constexpr int kSustainPedal = 64;
constexpr int kSostenutoPedal = 66;
constexpr int kLegatoPedal = 68;
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;
}  // namespace

Synth::Synth(int cpuCores) : cpuCores_(std::max(1, cpuCores)) {
  settings_ = new_fluid_settings();
  fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
}

// The sound goes first, because settings_ is promised to outlive it; left to itself, the member
// would be destroyed only after this body.
Synth::~Synth() {
  sound_.reset();
  if (settings_) delete_fluid_settings(settings_);
}

std::unique_ptr<SynthSound> Synth::makeSound(const std::string& path, std::string& error) const {
  return SynthSound::load(path, cpuCores_, error);
}

std::unique_ptr<SynthSound> Synth::makeSound(const std::string& path, const SongNotes& notes,
                                             std::string& error) const {
  std::shared_ptr<const SoundFontFile> file = SoundFontFile::open(path, error);
  return file ? makeSound(std::move(file), notes, error) : nullptr;
}

std::unique_ptr<SynthSound> Synth::makeSound(std::shared_ptr<const SoundFontFile> file,
                                             const SongNotes& notes, std::string& error) const {
  return SynthSound::loadCut(std::move(file), notes, cpuCores_, error);
}

bool Synth::loadSoundFont(const std::string& path, std::string& error) {
  std::unique_ptr<SynthSound> sound = makeSound(path, error);
  if (!sound) return false;
  // The previous sound comes back as an unused result and is destroyed right here, on the calling
  // thread.
  exchangeSound(std::move(sound));
  return true;
}

std::unique_ptr<SynthSound> Synth::exchangeSound(std::unique_ptr<SynthSound> sound) {
  // This must come before the swap, while synth_ still points into the old sound.
  if (synth_) silence();
  std::swap(sound_, sound);
  // synth_ is borrowed from sound_, so a stale value would dangle as soon as the caller destroys
  // the old sound. A null sound is accepted and leaves the synth without one.
  synth_ = sound_ ? sound_->fluid() : nullptr;
  if (synth_) fluid_synth_system_reset(synth_);
  // A new sound plays as loud as the one before it.
  if (synth_ && gain_) fluid_synth_set_gain(synth_, *gain_);
  return sound;
}

void Synth::setGain(float gain) {
  // Stored even without a sound, so that exchangeSound() can apply it later.
  gain_ = gain;
  if (synth_) fluid_synth_set_gain(synth_, gain);
}

bool Synth::keepLoaded(const std::vector<PresetId>& presets) {
  return sound_ && sound_->keepLoaded(presets);
}

const std::vector<PresetId>& Synth::keptLoaded() const {
  static const std::vector<PresetId> none;
  return sound_ ? sound_->keptLoaded() : none;
}

bool Synth::channelHasPreset(int channel) const {
  return fluid_synth_get_channel_preset(synth_, channel) != nullptr;
}

// A channel is mono through its basic channel mode or through a legato pedal that is down: value
// 64 counts, 63 does not.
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
  // The payload starts after the F0 byte, so index 1 is the device ID, which may have any value
  // here, and index 2 the sub-ID.
  return message.status == 0xF0 && message.sysex && message.sysexLength >= 3 &&
         (message.sysex[0] == 0x7E || message.sysex[0] == 0x7F) && message.sysex[2] == 0x08;
}
}  // namespace

void Synth::send(const MidiMessage& message) noexcept {
  // Called before any filtering, so the observer also sees messages that are dropped below.
  if (observer_) observer_(observerContext_, message);
  if (!synth_) return;
  const int channel = message.status & 0x0F;
  int kind = message.status & 0xF0;
  // A note-on with velocity 0 is a note-off in MIDI: status 0x93 with data2 0 becomes kind 0x80 on
  // channel 3, and so gets the preset check for note-offs.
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
      // Two 7-bit halves, low one first: data1 0 and data2 64 give 8192, the centre position.
      fluid_synth_pitch_bend(synth_, channel, message.data1 | (message.data2 << 7));
      break;
    case 0xF0:
      // FluidSynth builds a new tuning table for a MIDI Tuning message: an allocation, and
      // sends run on the audio thread. Such messages are left out.
      if (isTuningMessage(message)) break;
      // Other statuses from 0xF1 up share this kind after masking and are ignored.
      if (message.status == 0xF0 && message.sysex && message.sysexLength > 0) {
        fluid_synth_sysex(synth_, reinterpret_cast<const char*>(message.sysex),
                          static_cast<int>(message.sysexLength), nullptr, nullptr, nullptr, 0);
      }
      break;
  }
}

std::vector<Synth::SoundingNote> Synth::soundingNotes() const {
  std::vector<SoundingNote> notes;
  if (!synth_) return notes;
  // One slot for each possible voice, all null at first, so the first null met below marks the end
  // of the list.
  std::vector<fluid_voice_t*> voices(static_cast<size_t>(fluid_synth_get_polyphony(synth_)));
  fluid_synth_get_voicelist(synth_, voices.data(), static_cast<int>(voices.size()), -1);
  for (fluid_voice_t* voice : voices) {
    if (voice == nullptr) break;
    const bool keyHeld = fluid_voice_is_on(voice) != 0;
    if (!keyHeld && fluid_voice_is_sustained(voice) == 0) continue;  // released: a tail
    const SoundingNote note{fluid_voice_get_channel(voice), fluid_voice_get_key(voice),
                            fluid_voice_get_velocity(voice), keyHeld};
    // Voices with the same channel and key merge into one note. It keeps the velocity of the first
    // voice listed and counts as held if any of its voices is: a pedal-held voice at velocity 50
    // followed by a key-held one at 90 gives velocity 50, key held.
    auto same = std::find_if(notes.begin(), notes.end(), [&](const SoundingNote& other) {
      return other.channel == note.channel && other.key == note.key;
    });
    if (same == notes.end())
      notes.push_back(note);
    else
      same->keyHeld = same->keyHeld || keyHeld;
  }
  return notes;
}

void Synth::strikeAgain(const std::vector<SoundingNote>& notes) {
  for (const SoundingNote& note : notes) {
    if (note.velocity <= 0 || !channelHasPreset(note.channel)) continue;
    fluid_synth_noteon(synth_, note.channel, note.key, note.velocity);
    // The pedal must already be down on the new sound, or this note-off simply ends the note.
    if (!note.keyHeld) fluid_synth_noteoff(synth_, note.channel, note.key);
  }
}

void Synth::silence() {
  if (!synth_) return;
  for (int channel = 0; channel < kMidiChannels; ++channel) {
    fluid_synth_cc(synth_, channel, kSustainPedal, 0);
    // All sound off cuts voices without their release, unlike releaseChannels().
    fluid_synth_cc(synth_, channel, kAllSoundOff, 0);
  }
}

void Synth::releaseChannels(uint16_t channels) noexcept {
  if (!synth_ || channels == 0) return;
  for (int channel = 0; channel < kMidiChannels; ++channel) {
    // The shift binds before the mask: 0x0202 selects channels 1 and 9.
    if ((channels >> channel & 1) == 0) continue;
    // All notes off releases the keys held (and a mono channel's list of them); a pedal down
    // is lifted for a moment so that the notes it holds are released too, and put back for
    // the notes struck after.
    fluid_synth_all_notes_off(synth_, channel);
    for (const int pedal : {kSustainPedal, kSostenutoPedal}) {
      int value = 0;
      // A pedal that is up holds nothing and is left alone; one at 100 goes to 0 and back to
      // exactly 100.
      if (fluid_synth_get_cc(synth_, channel, pedal, &value) != FLUID_OK || value < 64) continue;
      fluid_synth_cc(synth_, channel, pedal, 0);
      fluid_synth_cc(synth_, channel, pedal, value);
    }
  }
}

void Synth::reset() {
  if (!synth_) return;
  silence();
  // FluidSynth's own reset keeps the bank-select style that the song's last GM, GS or XG reset
  // message chose; a GS reset message (for device 16, the synth's) puts back the power-on one
  // with everything else.
  static const char kGsReset[] = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
  fluid_synth_sysex(synth_, kGsReset, sizeof kGsReset, nullptr, nullptr, nullptr, 0);
}

bool Synth::playsDrums(int channel) const noexcept {
  // True even without a sound or an instrument on the channel.
  if (channel == kDrumChannel) return true;
  if (!synth_) return false;
  fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, channel);
  return preset != nullptr && fluid_preset_get_banknum(preset) == kDrumBank;
}

int Synth::polyphony() const { return synth_ ? fluid_synth_get_polyphony(synth_) : 0; }

void Synth::render(float* left, float* right, size_t frames) noexcept {
  if (!synth_) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    return;
  }
  // Offset 0 and step 1 for each side: two separate buffers, not interleaved.
  fluid_synth_write_float(synth_, static_cast<int>(frames), left, 0, 1, right, 0, 1);
}

void Synth::setObserver(Observer observer, void* context) {
  observer_ = observer;
  observerContext_ = context;
}

}  // namespace brisola::sequencer
