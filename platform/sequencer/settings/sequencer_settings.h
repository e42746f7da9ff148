#pragma once
// Internal to the sequencer library and its tests.
// The sequencer's settings file, $XDG_CONFIG_HOME/brisola/sequencer.conf (or
// ~/.config/brisola/sequencer.conf): lines of "key = value", blank lines and lines starting
// with '#' skipped. The keys are "soundfont", an absolute path, and "volume", the synth's
// master gain (0 silent, 0.5 what the media controls call full, up to 10 as FluidSynth
// allows), "speed", the song's tempo times 0.25 to 4, "transpose", whole semitones from -12 to
// 12, "repeat": off, song or queue, and "output", where the sound goes ("jack"; none: the
// sound server, else ALSA). Each is one row of the table in sequencer_settings.cpp
// (its name, how it is read and written, its range and default, from device_types.h) and one
// field of SequencerSettings: a new setting is a row and a field.
// A missing or garbled file means the defaults; a garbled line or value is skipped, and so is a
// line longer than any setting can be. A file that cannot be read (see readSettingsBytes)
// means the defaults too, and is never written over. Every write keeps the other keys and
// lines as they were, and is safe against other writers and crashes (settings_rewrite.h).
// Any thread but the audio thread; a read or write may wait on the disk, so not the UI thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sequencer/device_types.h"

namespace brisola::sequencer {

// Where the settings file is; empty when neither XDG_CONFIG_HOME nor a home folder is known.
std::string sequencerSettingsPath();

// One field for each key: what a read found (none: no value of the key), what a write sets
// (none: left as it is), what the engine plays with.
struct SequencerSettings {
  std::optional<std::string> soundFont{};  // "": the system's default, a line a write removes
  std::optional<float> volume{};           // the synth's master gain
  std::optional<uint32_t> speed{};         // millionths of the song's tempo
  std::optional<int> transpose{};          // semitones
  std::optional<Repeat> repeat{};
  // The player's song window: "song_window", open or closed, and "song_window_size", its
  // width and height in pixels ("560x420").
  std::optional<bool> songWindowOpen{};
  std::optional<WindowSize> songWindowSize{};
  std::optional<std::string> output{};  // "": the sound server, a line a write removes

  // Every key at its default: the system's SoundFont, kStartingGain, the song's own speed and
  // notes, no repeat, the sound server.
  static SequencerSettings defaults();
  // Each key that 'changes' has takes its value from there.
  void take(const SequencerSettings& changes);
  // Each value brought within its key's range.
  SequencerSettings withinRange() const;
  bool empty() const;  // no key has a value
};

struct SettingsRead : SequencerSettings {
  std::string unreadable;  // why the file could not be read; empty when it was or is absent
};

// Always has the soundfont: a file without one chooses the system's default.
SettingsRead readSequencerSettings(const std::string& file);

// Sets every key that 'changes' has in the file as it is at that moment, each where its first
// line was (ending as it did, LF or CRLF), else at the end (ending as the first line does), and
// keeps every other line as it was. False with the reason, a sentence for people, when the
// file cannot be read, is read-only, would grow past kMaxSettingsFileBytes or cannot be written
// (it is then left as it was), or when a value holds a line break (the others are set all the
// same).
bool writeSequencerSettings(const std::string& file, const SequencerSettings& changes,
                            std::string& error);

}  // namespace brisola::sequencer
