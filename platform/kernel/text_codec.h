#pragma once
// Conversions between the program's Unicode text (UTF-8 in std::string) and the system's
// code page, the encoding of the user's locale. Every text handed to an ANSI platform call
// crosses here just before the call and comes back just after it. Also the other way into
// Unicode text, from an encoding named by the caller, for text that came without one.
// Any thread; the locale's encoding is read once.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brisola::kernel {

// Unicode text to the locale's encoding. A character the encoding cannot hold becomes '?'.
std::string toAnsi(std::string_view text);

// The locale's encoding back to Unicode text. A byte sequence that is not valid in the
// encoding is kept byte for byte, so a path the system gave us still reaches the file.
std::string fromAnsi(std::string_view ansi);

// How many bytes of 'text', at most 'limit', end between characters: a cut there never splits
// a UTF-8 sequence.
constexpr size_t utf8CutLength(std::string_view text, size_t limit) {
  size_t length = limit < text.size() ? limit : text.size();
  while (length > 0 && length < text.size() &&
         (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  return length;
}

// Whether 'text' is well-formed UTF-8: no stray continuation byte, no sequence cut short, no
// overlong form, no surrogate and nothing past U+10FFFF.
bool isUtf8(std::string_view text);

// 'bytes' in 'encoding' (a name iconv knows: "CP932") as Unicode text; none unless all of them
// are valid text in it.
std::optional<std::string> decodeText(std::string_view bytes, const char* encoding);

// Latin-1 as Unicode text: every byte is the character of its number, so any bytes are text.
std::string fromLatin1(std::string_view bytes);

// The name of the encoding in use ("UTF-8" where the locale is plain ASCII: file names on
// this platform are UTF-8 whatever the locale says).
const std::string& ansiCodePage();

}  // namespace brisola::kernel
