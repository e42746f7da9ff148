#pragma once
// Lengths and cuts of UTF-8 text counted in UTF-16 units: the "characters" of the program's
// Unicode strings, in which a character outside the basic plane counts two.
// Any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace brisola::dialogs {

// The number of UTF-16 units of a UTF-8 text (a malformed byte counts as one unit).
size_t utf16Length(std::string_view text);

// The longest start of the text with at most 'units' UTF-16 units; a character is never split.
std::string utf16Left(std::string_view text, size_t units);

}  // namespace brisola::dialogs
