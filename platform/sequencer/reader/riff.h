#pragma once
// Interface of the sequencer library.
// The RIFF RMID wrapper: a RIFF form of type RMID whose "data" chunk holds a Standard MIDI
// File. Only the top level is walked (no recursion, so nested chunks cost nothing). Any thread.

#include <cstdint>
#include <span>

#include "platform/sequencer/reader/read_result.h"

namespace brisola::sequencer {

bool startsWithRiff(std::span<const uint8_t> bytes);

struct RmidContents {
  std::span<const uint8_t> smf;  // the data chunk, cut where the file ends
  uint64_t offset = 0;           // of 'smf' in the file
  ReadError error;               // NotMidi when there is no usable data chunk
};

RmidContents unwrapRmid(std::span<const uint8_t> bytes);

}  // namespace brisola::sequencer
