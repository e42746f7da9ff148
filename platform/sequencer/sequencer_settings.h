#pragma once
// Internal to the sequencer library and its tests.
// The sequencer's settings file, $XDG_CONFIG_HOME/brisola/sequencer.conf (or
// ~/.config/brisola/sequencer.conf): lines of "key = value", blank lines and lines starting
// with '#' skipped. The one key read is "soundfont", an absolute path. A missing, unreadable
// or garbled file means the defaults and is never an error; a garbled line is skipped.
// Any thread but the audio thread.

#include <string>

namespace brisola::sequencer {

// Where the settings file is; empty when neither XDG_CONFIG_HOME nor a home folder is known.
std::string sequencerSettingsPath();

struct SequencerSettings {
  std::string soundFont;  // empty: the system's default
};

SequencerSettings readSequencerSettings(const std::string& file);

// Sets the soundfont key ('soundFont' empty: removes it) and keeps every other line as it
// was. Written whole to a temporary file in the same folder and renamed over the old one, so
// a failed write leaves the previous file as it was. False with the reason when it fails.
bool writeSoundFontSetting(const std::string& file, const std::string& soundFont,
                           std::string& error);

}  // namespace brisola::sequencer
