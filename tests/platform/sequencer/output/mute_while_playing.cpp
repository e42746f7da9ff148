// A program that plays two flutes through the sound server and mutes the high one while both
// sound, for mute_heard_test.sh. It prints the wall-clock time (seconds since the epoch) of
// each change as it makes it: "mute T", then "unmute T".
// Usage: mute_while_playing <soundfont>.
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/sequencer/device.h"
#include "tests/platform/sequencer/test_song.h"

namespace {

namespace sequencer = brisola::sequencer;

double wallClock() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  sequencer::configureEngine({sequencer::OutputKind::Audio, argv[1], ""});
  // Channel 1 holds a high C (2093 Hz) from 0 to 3 s and again from 3.5 to 6 s; channel 2 a
  // low C (131 Hz) for the whole 6 s. No reverb or chorus, whose tails would blur the ends.
  constexpr uint64_t kSecond = sequencer::kSampleRate;
  sequencer::testing::TestSong song;
  song.at(0, 0xC0, 73).at(0, 0xC1, 73);
  for (uint8_t channel = 0; channel < 2; ++channel) {
    song.at(0, static_cast<uint8_t>(0xB0 | channel), 91, 0);
    song.at(0, static_cast<uint8_t>(0xB0 | channel), 93, 0);
  }
  song.at(0, 0x90, 96, 100).at(3 * kSecond, 0x80, 96, 0);
  song.at(7 * kSecond / 2, 0x90, 96, 100).at(6 * kSecond, 0x80, 96, 0);
  song.at(0, 0x91, 48, 100).at(6 * kSecond, 0x81, 48, 0);
  sequencer::OpenResult opened = sequencer::Device::open(song.length(6 * kSecond).done());
  if (!opened.device) {
    std::fprintf(stderr, "mute_while_playing: %s\n", opened.reason.c_str());
    return 1;
  }
  opened.device->play();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double muted = wallClock();
  sequencer::setChannelMuted(0, true);
  std::printf("mute %.3f\n", muted);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const double unmuted = wallClock();
  sequencer::setChannelMuted(0, false);
  std::printf("unmute %.3f\n", unmuted);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  return 0;
}
