#pragma once
// Internal to the sequencer library and its tests.
// The sequencer's settings file, $XDG_CONFIG_HOME/brisola/sequencer.conf (or
// ~/.config/brisola/sequencer.conf): lines of "key = value", blank lines and lines starting
// with '#' skipped. The keys read are "soundfont", an absolute path, and "volume", the synth's
// master gain (0 silent, 1 what the media controls call full, up to 10 as FluidSynth allows),
// "speed", the song's tempo times 0.25 to 4, "transpose", whole semitones from -12 to 12, and
// "repeat": off, song or queue.
// A missing or garbled file means the defaults; a garbled line or value is skipped, and so is a
// line longer than any setting can be. A file that cannot be read (see readSettingsBytes)
// means the defaults too, and is never written over. Every write keeps the other keys and
// lines as they were, and is safe against other writers and crashes (settings_rewrite.h).
// Any thread but the audio thread; every call may wait on the disk, so not the UI thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sequencer/device_types.h"

namespace brisola::sequencer {

// Where the settings file is; empty when neither XDG_CONFIG_HOME nor a home folder is known.
std::string sequencerSettingsPath();

struct SequencerSettings {
  std::string soundFont;          // empty: the system's default
  std::optional<float> volume;    // none: FluidSynth's own gain
  std::optional<uint32_t> speed;  // millionths of the song's tempo; none: the song's own
  std::optional<int> transpose;   // none: as written
  std::optional<Repeat> repeat;   // none: off
  std::string unreadable;         // why the file could not be read; empty when it was or is absent
};

SequencerSettings readSequencerSettings(const std::string& file);

// Sets the soundfont key ('soundFont' empty: removes it) in the file as it is at that moment,
// and keeps every other line as it was. False with the reason, a sentence for people, when the
// file cannot be read, is read-only or cannot be written: it is then left as it was.
bool writeSoundFontSetting(const std::string& file, const std::string& soundFont,
                           std::string& error);
// Sets the volume key the same way.
bool writeVolumeSetting(const std::string& file, float volume, std::string& error);

// Set the speed (in millionths), transpose and repeat keys the same way.
bool writeSpeedSetting(const std::string& file, uint32_t speed, std::string& error);
bool writeTransposeSetting(const std::string& file, int semitones, std::string& error);
bool writeRepeatSetting(const std::string& file, Repeat repeat, std::string& error);

// The range of the volume key; a value outside it is not one.
inline constexpr float kMaxVolume = 10.0f;

}  // namespace brisola::sequencer
