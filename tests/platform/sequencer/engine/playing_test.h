#pragma once
// A scheduler on a synth with the small SoundFont, played block by block, with a log of the
// note-ons the synth is sent: the fixture of the playing controls' tests and the note shift's.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sequencer/engine/scheduler.h"
#include "tests/support/offline_engine.h"

namespace brisola::sequencer::testing {

// The output frame of the block each note-on was applied in, the synth rendered block by block.
struct NoteOnLog {
  uint64_t rendered = 0;
  std::vector<uint64_t> frames;
  std::vector<uint8_t> keys;
  static void observe(void* context, const MidiMessage& message) {
    auto* log = static_cast<NoteOnLog*>(context);
    if ((message.status & 0xF0) == 0x90 && message.data2 != 0) {
      log->frames.push_back(log->rendered);
      log->keys.push_back(message.data1);
    }
  }
};

class PlayingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(synth.loadSoundFont(test::kSmallSoundFont, error)) << error;
    synth.setObserver(&NoteOnLog::observe, &log);
  }
  // Renders block by block until the song stops or 'frames' have passed.
  void playFor(uint64_t frames) {
    std::array<float, kBlockFrames> left{}, right{};
    for (uint64_t done = 0; done < frames && scheduler.mode() == Mode::Playing;
         done += kBlockFrames) {
      scheduler.render(left.data(), right.data(), kBlockFrames);
      log.rendered += kBlockFrames;
    }
  }
  Synth synth;
  Scheduler scheduler{synth};
  NoteOnLog log;
};

}  // namespace brisola::sequencer::testing
