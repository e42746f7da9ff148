#pragma once
// Short paths. This platform has no short file names, so the "short form" of a path is a form
// that holds no blank and no quote and that the open command of the sequencer reads back: the
// path itself where it is already such a form, otherwise a percent-encoded file: URI of its
// absolute path. Where that form does not fit the caller's buffer (a deep path, or one whose
// every character is encoded), the short form is a short name that this process keeps for the
// path, "file:~N", as other platforms keep short names on disk. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Writes the short form of an existing path into 'shortPath' (NUL-terminated) and returns its
// length without the NUL. Returns 0 and writes nothing when the path does not exist or not
// even its short name fits in 'bufferLength' bytes.
uint32_t GetShortPathNameA(const char* longPath, char* shortPath, uint32_t bufferLength);

namespace brisola::kernel {

// The blank-free form of a path (whether or not it exists).
std::string shortFormOf(std::string_view path);

// The short name kept for 'path' ("file:~N"), made on first use; the same path always gets
// the same name. Names last as long as the process.
std::string shortNameOf(std::string_view path);

// Whether 'element' has the shape of a short name ("file:~" and more).
bool isShortName(std::string_view element);

// 'text' with its percent escapes decoded; nothing for a bad escape or an encoded NUL.
std::optional<std::string> percentDecoded(std::string_view text);

// The path named by a short form: a short name is looked up, a file: URI is decoded, anything
// else is the path itself. A short name this process did not give out and a malformed URI (a
// bad percent escape, an encoded NUL) give nothing.
std::optional<std::string> pathFromShortForm(std::string_view element);

}  // namespace brisola::kernel
