#pragma once
// The file dialog's choice as the record returns it in lpstrFile. One file: its full path and
// a NUL. Several files: the folder, a NUL, each name followed by a NUL, and one more NUL.
// Plain C++; any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace brisola::comdlg {

struct FileChoice {
  std::string buffer;          // every byte the choice needs in lpstrFile, its NULs included
  uint16_t fileOffset = 0;     // where the (first) name starts
  uint16_t fileExtension = 0;  // where a single file's extension starts, or its closing NUL
  std::string title;           // name and extension of a single file; empty for several
};

// 'paths' are absolute, '/'-separated and not empty. Several paths in different folders are
// given relative to the folder they share.
FileChoice formatChoice(const std::vector<std::string>& paths);

}  // namespace brisola::comdlg
