#pragma once
// Short paths. This platform has no short file names, so the "short form" of a path is a form
// that holds no blank and no quote and that the open command of the sequencer reads back: the
// path itself where it is already such a form, otherwise a percent-encoded file: URI of its
// absolute path. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Writes the short form of an existing path into 'shortPath' (NUL-terminated) and returns its
// length without the NUL. Returns 0 and writes nothing when the path does not exist or the
// form does not fit in 'bufferLength' bytes.
uint32_t GetShortPathNameA(const char* longPath, char* shortPath, uint32_t bufferLength);

namespace brisola::kernel {

// The blank-free form of a path (whether or not it exists).
std::string shortFormOf(std::string_view path);

// The path named by a short form: a file: URI is decoded, anything else is the path itself.
// A malformed URI (a bad percent escape, an encoded NUL) gives nothing.
std::optional<std::string> pathFromShortForm(std::string_view element);

}  // namespace brisola::kernel
