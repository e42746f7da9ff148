#pragma once
// Blanks around words: spaces and tabs, and the line ends that text from a file may carry.
// Only these ASCII bytes count, whatever the locale. Any thread.

#include <string_view>

namespace brisola::kernel {

inline constexpr std::string_view kSpacesAndTabs = " \t";
inline constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";

// 'text' without the 'blanks' at either end.
constexpr std::string_view trimmed(std::string_view text,
                                   std::string_view blanks = kSpacesAndTabs) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace brisola::kernel
