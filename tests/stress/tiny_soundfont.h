#pragma once
// Builds a minimal valid SoundFont 2 file in memory: one mono sample, one instrument, and one
// preset at bank 0, program 0 only. Every other program finds no instrument, even through
// FluidSynth's fall-back to bank 0, which is what the no-preset tests need. The instrument's
// zone names sample 'sample': any other than 0 is not there. Any thread.

#include <cstdint>
#include <vector>

namespace brisola::test {

std::vector<uint8_t> tinySoundFont(uint16_t sample = 0);

}  // namespace brisola::test
