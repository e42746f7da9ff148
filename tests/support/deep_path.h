#pragma once
// Long paths for tests: folders named 'folder' (at most 255 bytes each) under 'base', then a
// file name that makes the whole path exactly 'bytes' bytes long (the system allows 4,095).
// The folders are made; the file is not.

#include <filesystem>
#include <string>

namespace brisola::test {

inline std::string deepPath(const std::filesystem::path& base, size_t bytes,
                            const std::string& folder, const std::string& extension = ".mid") {
  std::filesystem::create_directories(base);
  std::string path = base.string();
  // Room for one more folder, and then a file name of at least a few characters.
  while (path.size() + 1 + folder.size() + 1 + extension.size() + 4 <= bytes) {
    path += '/' + folder;
    std::filesystem::create_directory(path);
  }
  const size_t name = bytes - path.size() - 1 - extension.size();
  return path + '/' + std::string(name, 'f') + extension;
}

}  // namespace brisola::test
