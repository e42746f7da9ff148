#pragma once
// Internal to the sequencer library and its tests.
// Where the General MIDI SoundFont lives. Any thread.

#include <optional>
#include <string>

namespace brisola::sequencer {

// The first of the system's GM SoundFonts that exists, in the order Debian prefers them.
std::optional<std::string> findDefaultSoundFont();

// The sentence an open fails with when no SoundFont is installed.
std::string missingSoundFontReason();

}  // namespace brisola::sequencer
