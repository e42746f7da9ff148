// Every input that ever crashed a fuzz target, and every seed, run through the same entry
// function as the fuzzer. A crash here is a fault that came back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_entries.h"

namespace brisola::fuzz {
namespace {

namespace fs = std::filesystem;

// A missing folder gives an empty list, so a target with no recorded crashes passes. Directory
// order is unspecified, hence the sort, which keeps runs repeatable. Names starting with a dot are
// left out.
std::vector<fs::path> inputsIn(const std::string& folder) {
  std::vector<fs::path> files;
  fs::path root = fs::path(BRISOLA_SOURCE_DIR) / "fuzz" / folder;
  if (!fs::is_directory(root)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(root))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> contents(const fs::path& path) {
  // Binary mode keeps every byte as stored, with no line-end conversion.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class Run>
size_t replay(const std::string& folder, Run run) {
  size_t count = 0;
  for (const fs::path& path : inputsIn(folder)) {
    // Names the input file in any failure reported while it runs.
    SCOPED_TRACE(path.filename().string());
    std::vector<uint8_t> bytes = contents(path);
    run(bytes.data(), bytes.size());
    ++count;
  }
  return count;
}

TEST(FuzzReplay, SmfCrashesAndSeeds) {
  // The count is ignored here because the folder may be empty or absent. For the seeds it is
  // checked, since a wrong path would otherwise replay nothing and still pass.
  replay("crashes/smf", runSmfInput);
  EXPECT_GT(replay("corpus/smf", runSmfInput), 10u) << "the seed corpus is missing";
}

TEST(FuzzReplay, MciCrashesAndSeeds) {
  // Runs once, ahead of the first input of either folder.
  initMciFuzz();
  replay("crashes/mci", runMciInput);
  EXPECT_GT(replay("corpus/mci", runMciInput), 5u) << "the seed corpus is missing";
}

TEST(FuzzReplay, SoundFontCrashesAndSeeds) {
  replay("crashes/soundfont", runSoundFontInput);
  EXPECT_GT(replay("corpus/soundfont", runSoundFontInput), 0u) << "the seed corpus is missing";
}

}  // namespace
}  // namespace brisola::fuzz
