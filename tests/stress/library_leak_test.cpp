// FluidSynth 2.3.1 leaks the instrument it was reading when a zone of it names a sample the
// file does not have, and the sanitizer run lets that leak pass (support/lsan.supp names the
// library). LeakSanitizer matches a suppression against every frame of a leak's stack, so
// that line would hide as well what the player itself leaks while FluidSynth calls back into
// it (the SoundFont loader's file functions). Here the console tool loads such a font with
// that line taken out, and every leak it reports must have been allocated by FluidSynth.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mci/error_codes.h"
#include "tests/stress/tiny_soundfont.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/smf_builder.h"

namespace brisola::test {
namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool kLeaksAreChecked = true;
#else
constexpr bool kLeaksAreChecked = false;
#endif

struct Leak {
  std::string heading;      // "Direct leak of 48 byte(s) in 1 object(s) allocated from:"
  std::string allocatedBy;  // the first frame outside the sanitizer's allocation functions
};

std::vector<Leak> leaksIn(const std::string& report) {
  std::vector<Leak> leaks;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" leak of ") != std::string::npos &&
        line.find(" allocated from:") != std::string::npos) {
      leaks.push_back({line, ""});
    } else if (!leaks.empty() && leaks.back().allocatedBy.empty() && line.rfind("    #", 0) == 0 &&
               line.find("libsanitizer/") == std::string::npos &&
               line.find("libasan.so") == std::string::npos) {
      leaks.back().allocatedBy = line;
    }
  }
  return leaks;
}

TEST(LibraryLeaks, ASoundFontFluidSynthRefusesLeaksNothingOfThePlayersOwn) {
  if (!kLeaksAreChecked) GTEST_SKIP() << "leaks are seen in the AddressSanitizer build";
  ScratchFolder scratch{"brisola-library-leak"};
  const std::string font = scratch.write("no-such-sample.sf2", tinySoundFont(9999));
  TrackBuilder track;
  track.noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack();
  const std::string song = scratch.write("song.mid", buildSmf(0, 96, {track}));
  const std::string suppressions = scratch.path("lsan.supp");
  {
    std::ifstream in(std::string(BRISOLA_SOURCE_DIR) + "/tests/support/lsan.supp");
    std::ofstream out(suppressions);
    for (std::string line; std::getline(in, line);) {
      if (line.find("libfluidsynth") == std::string::npos) out << line << '\n';
    }
  }

  const std::string command = "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 LSAN_OPTIONS=" +
                              ("suppressions=" + suppressions + ":exitcode=23 ") +
                              BRISOLA_BINARY_DIR "/tools/brisola-mci --wav /dev/null" +
                              " --soundfont " + font + " 'open " + song +
                              " type sequencer alias song' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
  const int status = ::pclose(pipe);

  EXPECT_NE(output.find("error " + std::to_string(mci::err::kNoSoundFont) +
                        ": There is no SoundFont to play the music with. " + font + " is damaged"),
            std::string::npos)
      << output;
  const std::vector<Leak> leaks = leaksIn(output);
  for (const Leak& leak : leaks) {
    EXPECT_TRUE(leak.allocatedBy.find("libfluidsynth.so") != std::string::npos)
        << leak.heading << "\n"
        << leak.allocatedBy;
  }
  // 23: the leaks above; anything else is a crash or a leak check that could not run.
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), leaks.empty() ? 0 : 23) << output;
}

}  // namespace
}  // namespace brisola::test
