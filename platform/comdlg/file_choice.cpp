/*
 * Builds the lpstrFile text and its offsets from the chosen paths. One path is kept whole; several
 * are cut to names relative to their deepest shared folder, found by climbing from the first
 * path's folder.
 */
#include "platform/comdlg/file_choice.h"

#include <algorithm>
#include <string_view>

namespace brisola::comdlg {
namespace {

// Offsets past 65535 are held at 65535 instead of wrapping round to a small number.
uint16_t offsetWord(size_t offset) {
  return static_cast<uint16_t>(std::min<size_t>(offset, 0xFFFF));
}

std::string_view folderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// The deepest folder that holds every path.
std::string sharedFolder(const std::vector<std::string>& paths) {
  std::string_view folder = folderOf(paths.front());
  for (const std::string& path : paths) {
    // Testing for '/' right after the prefix keeps /a from passing as a folder of /ab/c.
    while (!folder.empty() && folder != "/" &&
           !(path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
             path[folder.size()] == '/'))
      folder = folderOf(folder);
  }
  return std::string(folder);
}

}  // namespace

FileChoice formatChoice(const std::vector<std::string>& paths) {
  FileChoice choice;
  if (paths.size() == 1) {
    const std::string& path = paths.front();
    const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const size_t dot = path.rfind('.');
    choice.buffer = path + '\0';
    choice.fileOffset = offsetWord(nameStart);
    // For /a/b.txt this is 5. In /a.d/b the last dot belongs to the folder, so the result is 6,
    // the closing NUL.
    choice.fileExtension =
        offsetWord(dot == std::string::npos || dot < nameStart ? path.size() : dot + 1);
    choice.title = path.substr(nameStart);
    return choice;
  }
  const std::string folder = sharedFolder(paths);
  const size_t skip = folder == "/" ? 1 : folder.size() + 1;
  choice.buffer = folder + '\0';
  choice.fileOffset = offsetWord(choice.buffer.size());
  for (const std::string& path : paths) choice.buffer += path.substr(skip) + '\0';
  choice.buffer += '\0';
  return choice;
}

}  // namespace brisola::comdlg
