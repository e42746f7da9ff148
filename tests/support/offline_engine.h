#pragma once
// Tests that drive the real device run it on the offline output, where device time passes
// only when the test says so, with a SoundFont they name rather than the system's default.

#include <string>

#include "platform/sequencer/device.h"

namespace brisola::test {

// The small GM SoundFont: it loads in a few milliseconds, where the default may be 145 MB.
inline const std::string kSmallSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

inline void useOfflineEngine(const std::string& soundFont = kSmallSoundFont) {
  sequencer::configureEngine({sequencer::OutputKind::Offline, soundFont, ""});
}

}  // namespace brisola::test
