#pragma once
// Writes small Standard MIDI Files for the window's tests.

#include <cstdint>
#include <string>

namespace brisola::test {

// A format-0 song of 'seconds' whole seconds at 120 beats a minute: one organ note held from
// the start to the end, so it sounds all the way through.
void writeHeldNoteSong(const std::string& path, uint32_t seconds, bool withFlute = false);

// A file of the given bytes (for files that are not MIDI at all).
void writeBytes(const std::string& path, const std::string& bytes);

}  // namespace brisola::test
