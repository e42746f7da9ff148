/*
 * Steps through UTF-8 one character at a time, adding up UTF-16 units either to the end or until a
 * limit is reached.
 */
#include "dialogs/unicode_text.h"

#include <cstdint>

namespace brisola::dialogs {
namespace {

// Length in bytes and in UTF-16 units of the character starting at 'at'.
struct CharacterSize {
  size_t bytes;
  size_t units;
};

CharacterSize characterAt(std::string_view text, size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  size_t bytes = 1;
  if (lead >= 0xF0 && lead < 0xF8)
    bytes = 4;
  else if (lead >= 0xE0)
    bytes = lead < 0xF0 ? 3 : 1;
  else if (lead >= 0xC0)
    bytes = 2;
  // A sequence cut off by the end counts byte by byte: a final E3 81 gives two units.
  if (at + bytes > text.size()) return {1, 1};
  for (size_t i = 1; i < bytes; ++i)
    if ((static_cast<uint8_t>(text[at + i]) & 0xC0) != 0x80) return {1, 1};
  // Four-byte characters need a surrogate pair, hence two units.
  return {bytes, bytes == 4 ? size_t{2} : size_t{1}};
}

}  // namespace

size_t utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t at = 0; at < text.size();) {
    const CharacterSize c = characterAt(text, at);
    at += c.bytes;
    units += c.units;
  }
  return units;
}

std::string utf16Left(std::string_view text, size_t units) {
  size_t at = 0;
  size_t used = 0;
  while (at < text.size()) {
    const CharacterSize c = characterAt(text, at);
    // With a limit of 2, "a" followed by a four-byte character stops here (1 + 2 > 2) and yields
    // "a".
    if (used + c.units > units) break;
    at += c.bytes;
    used += c.units;
  }
  return std::string(text.substr(0, at));
}

}  // namespace brisola::dialogs
