#pragma once
// A folder of a test's own under the system's temporary folder, made fresh and removed with
// everything in it when the object goes. The test's own thread.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/smf_builder.h"

namespace brisola::test {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "brisola-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
    folder_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // A test may have taken the folder's own permissions away.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  std::string write(const std::string& name, const Bytes& bytes) const {
    writeFile(path(name), bytes);
    return path(name);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace brisola::test
