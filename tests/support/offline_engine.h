#pragma once
// Tests that drive the real device run it on the offline output, where device time passes
// only when the test says so, with a SoundFont they name rather than the system's default.

#include "platform/sequencer/device.h"

namespace brisola::test {

constexpr const char* kSmallSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

inline void useOfflineEngine() {
  sequencer::EngineOptions options;
  options.output = sequencer::OutputKind::Offline;
  options.soundFontPath = kSmallSoundFont;
  sequencer::configureEngine(options);
}

}  // namespace brisola::test
