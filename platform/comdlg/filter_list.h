#pragma once
// The file dialog's filter list: pairs of a description and a pattern list, each text closed
// by a NUL, the whole list by an empty text. Patterns within a pair are separated by ';'.
// Plain C++; any thread.

#include <string>
#include <vector>

namespace brisola::comdlg {

struct NameFilter {
  std::string description;            // as the caller wrote it
  std::vector<std::string> patterns;  // "*.*" already turned into "*" (every file)
};

// Reads the list (texts as they stand, in the caller's encoding). A null list has no filters;
// a description without a pattern after it ends the list.
std::vector<NameFilter> readFilterList(const char* list);

// Which filter a 1-based index selects: 0 and indexes past the end select the first.
size_t selectedFilter(uint32_t filterIndex, size_t filterCount);

}  // namespace brisola::comdlg
