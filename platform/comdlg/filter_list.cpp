/*
 * Splits the NUL-separated filter text of a file dialog record into filters with trimmed patterns,
 * and turns the record's 1-based filter number into an index into them.
 */
#include "platform/comdlg/filter_list.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/kernel/blanks.h"

namespace brisola::comdlg {
namespace {

std::vector<std::string> splitPatterns(std::string_view list) {
  std::vector<std::string> patterns;
  while (!list.empty()) {
    const size_t end = list.find(';');
    const std::string_view pattern = kernel::trimmed(list.substr(0, end));
    // "*.*" means every file here, also those without a dot.
    if (pattern == "*.*")
      patterns.emplace_back("*");
    else if (!pattern.empty())
      patterns.emplace_back(pattern);
    // Without a further ';', end + 1 would wrap to 0, remove nothing and loop for ever.
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  // A list of only blanks and semicolons still yields one pattern, so no filter is left without
  // any.
  if (patterns.empty()) patterns.emplace_back("*");
  return patterns;
}

}  // namespace

std::vector<NameFilter> readFilterList(const char* list) {
  std::vector<NameFilter> filters;
  if (list == nullptr) return filters;
  while (*list != '\0') {
    const char* description = list;
    const char* patterns = description + std::strlen(description) + 1;
    if (*patterns == '\0') break;
    filters.push_back({description, splitPatterns(patterns)});
    // Steps over the closing NUL to the next description, or to the empty text that ends the loop.
    list = patterns + std::strlen(patterns) + 1;
  }
  return filters;
}

size_t selectedFilter(uint32_t filterIndex, size_t filterCount) {
  if (filterIndex == 0 || filterIndex > filterCount) return 0;
  return filterIndex - 1;
}

}  // namespace brisola::comdlg
