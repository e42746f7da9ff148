#pragma once
// Shared by the device fault tests and the command stress run: a scratch folder, the offline
// engine on the small GM SoundFont, and command helpers. UI thread (the test's own).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/kernel/short_path.h"
#include "platform/mci/mci.h"
#include "tests/support/offline_engine.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/smf_builder.h"

namespace brisola::test {

namespace fs = std::filesystem;

class DeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override { useOfflineEngine(); }
  void TearDown() override {
    mciSendStringA("close all", nullptr, 0, 0);
    useOfflineEngine();
  }
  std::string path(const std::string& name) const { return scratch.path(name); }
  std::string write(const std::string& name, const Bytes& bytes) const {
    return scratch.write(name, bytes);
  }

  static uint32_t send(const std::string& command) {
    return mciSendStringA(command.c_str(), nullptr, 0, 0);
  }
  static uint32_t openAlias(const std::string& file) {
    return send("open " + kernel::shortFormOf(file) + " type sequencer alias midifile");
  }
  // A status request as the player makes it: 16 NULs, a reply length of 15.
  static std::string status(const std::string& item, uint32_t* result = nullptr) {
    char reply[16] = {};
    uint32_t code = mciSendStringA(("status midifile " + item).c_str(), reply, 15, 0);
    if (result != nullptr) *result = code;
    return reply;
  }
  static uint32_t position() { return static_cast<uint32_t>(std::stoul(status("position"))); }
  static std::string errorText(uint32_t code) {
    char text[512] = {};
    mciGetErrorStringA(code, text, sizeof text);
    return text;
  }

  // 'ms' long (at 120 beats a minute, 1000 ticks a beat), one note a beat on channel 0.
  static Bytes songOf(uint32_t ms) {
    TrackBuilder track;
    track.tempo(0, 500000).program(0, 0, 0);
    uint32_t ticks = ms * 2, at = 0;
    while (at + 1000 <= ticks) {
      track.noteOn(0, 0, 60, 100).noteOff(900, 0, 60);
      track.meta(100, 0x01, {});  // an empty text event ends the beat
      at += 1000;
    }
    return buildSmf(0, 1000, {track.endOfTrack(ticks - at)});
  }

  ScratchFolder scratch{"brisola-hostile"};
};

}  // namespace brisola::test
