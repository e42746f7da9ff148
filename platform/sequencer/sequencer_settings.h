#pragma once
// Internal to the sequencer library and its tests.
// The sequencer's settings file, $XDG_CONFIG_HOME/brisola/sequencer.conf (or
// ~/.config/brisola/sequencer.conf): lines of "key = value", blank lines and lines starting
// with '#' skipped. The keys read are "soundfont", an absolute path, and "volume", the synth's
// master gain (0 silent, 1 what the media controls call full, up to 10 as FluidSynth allows).
// A missing, unreadable or garbled file means the defaults and is never an error; a garbled
// line or value is skipped. Every write keeps the other keys and lines as they were.
// Any thread but the audio thread.

#include <optional>
#include <string>

namespace brisola::sequencer {

// Where the settings file is; empty when neither XDG_CONFIG_HOME nor a home folder is known.
std::string sequencerSettingsPath();

struct SequencerSettings {
  std::string soundFont;        // empty: the system's default
  std::optional<float> volume;  // none: FluidSynth's own gain
};

SequencerSettings readSequencerSettings(const std::string& file);

// Sets the soundfont key ('soundFont' empty: removes it) and keeps every other line as it
// was. Written whole to a temporary file in the same folder and renamed over the old one, so
// a failed write leaves the previous file as it was. False with the reason when it fails.
bool writeSoundFontSetting(const std::string& file, const std::string& soundFont,
                           std::string& error);
// Sets the volume key the same way.
bool writeVolumeSetting(const std::string& file, float volume, std::string& error);

// The range of the volume key; a value outside it is not one.
inline constexpr float kMaxVolume = 10.0f;

}  // namespace brisola::sequencer
