#include "fuzz/fuzz_engine.h"

#include <unistd.h>

#include <algorithm>

#include "platform/sequencer/device.h"
#include "tests/support/offline_engine.h"

namespace brisola::fuzz {
namespace {

using sequencer::Device;
using sequencer::Mode;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void checkSane(const Device& device) {
  check(device.positionMs() <= device.lengthMs());
  check(device.mode() != Mode::NotReady);
}

}  // namespace

void useOfflineEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  sequencer::EngineOptions options;
  options.output = sequencer::OutputKind::Offline;
  if (::access(test::kSmallSoundFont.c_str(), R_OK) == 0)
    options.soundFontPath = test::kSmallSoundFont;
  sequencer::configureEngine(options);
}

void playBriefly(std::shared_ptr<const sequencer::Song> song) {
  useOfflineEngine();
  sequencer::OpenResult opened = Device::open(std::move(song));
  if (!opened.device) {
    check(opened.failure == sequencer::OpenFailure::NoSoundFont);
    return;
  }
  Device& device = *opened.device;
  const uint32_t length = device.lengthMs();
  check(device.positionMs() == 0 && device.mode() == Mode::Stopped);

  // Every stop, pause or seek renders the effects' tail away, which costs more than the
  // playing: one seek in the middle keeps the target quick.
  device.play();
  sequencer::advanceOffline(150);
  checkSane(device);
  const uint32_t middle = length / 2;
  device.seek(middle);
  check(device.mode() == Mode::Stopped && device.positionMs() == middle);
  device.play();
  sequencer::advanceOffline(60);
  check(device.positionMs() >= middle);
  checkSane(device);
  // The last few milliseconds: the device must stop by itself, exactly at the end.
  device.play(length - std::min<uint32_t>(length, 40));
  sequencer::advanceOffline(200);
  check(device.mode() == Mode::Stopped);
  check(device.positionMs() == length);
}

}  // namespace brisola::fuzz
