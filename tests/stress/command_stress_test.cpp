// A long, seeded random run of valid and invalid command strings against one device on the
// offline engine, checked after every step against a small model of what its mode and
// position must be. Reproducible: a failure names its seed and step.

#include <random>
#include <sstream>

#include "platform/mci/error_codes.h"
#include "tests/stress/device_test_support.h"

namespace brisola::test {
namespace {

namespace err = mci::err;

constexpr uint32_t kLength = 3000;
// Device time passes in whole synth blocks, and the clock starts on the next one.
constexpr uint32_t kClockSlackMs = 3;

// What the device must show. While playing, the position is known to within the slack.
struct Model {
  bool open = true;
  std::string mode = "stopped";
  uint32_t position = 0;
  uint32_t end = kLength;  // where playing stops by itself

  void play(uint32_t from, uint32_t to) {
    position = from;
    end = to;
    mode = from >= to ? "stopped" : "playing";
  }
};

class CommandStress : public DeviceFixture {
 protected:
  std::mt19937 random{0};
  Model model;
  std::ostringstream log;  // the steps so far, for a failure's message

  uint32_t pick(uint32_t below) { return static_cast<uint32_t>(random() % below); }
  // A place in the song, now and then one just past it or far beyond.
  uint32_t place() {
    switch (pick(10)) {
      case 0:
        return kLength + 1 + pick(5);
      case 1:
        return 4000000000u;
      case 2:
        return kLength;
      default:
        return pick(kLength);
    }
  }

  uint32_t sendLogged(const std::string& command) {
    uint32_t result = send(command);
    log << command << " -> " << result << "\n";
    return result;
  }

  void step() {
    const uint32_t length = kLength;
    if (!model.open) {
      ASSERT_EQ(sendLogged("open " + kernel::shortFormOf(path("song.mid")) +
                           " type sequencer alias midifile"),
                0u);
      model = Model{};
      return;
    }
    switch (pick(16)) {
      case 0:
      case 1: {  // play, from the position or a place, maybe to another place
        std::optional<uint32_t> from, to;
        if (pick(2)) from = place();
        if (pick(3) == 0) to = place();
        std::string command = "play midifile";
        if (from) command += " from " + std::to_string(*from);
        if (to) command += " to " + std::to_string(*to);
        uint32_t start = from.value_or(model.position);
        bool refused = start > length || (to && (*to > length || *to < start));
        ASSERT_EQ(sendLogged(command), refused ? err::kOutOfRange : 0u);
        if (!refused) model.play(start, to.value_or(length));
        break;
      }
      case 2:
        ASSERT_EQ(sendLogged("stop midifile "), 0u);
        model.mode = "stopped";
        break;
      case 3:
        ASSERT_EQ(sendLogged("pause midifile "), 0u);
        if (model.mode == "playing") model.mode = "paused";
        break;
      case 4:
        ASSERT_EQ(sendLogged("resume midifile "), 0u);
        if (model.mode == "paused") model.play(model.position, model.end);
        break;
      case 5: {
        uint32_t target = place();
        bool refused = target > length;
        ASSERT_EQ(sendLogged("seek midifile to " + std::to_string(target)),
                  refused ? err::kOutOfRange : 0u);
        if (!refused) model = {true, "stopped", target, length};
        break;
      }
      case 6: {
        bool toEnd = pick(2);
        ASSERT_EQ(sendLogged(toEnd ? "seek midifile to end" : "seek midifile to START"), 0u);
        model = {true, "stopped", toEnd ? length : 0, length};
        break;
      }
      case 7:
      case 8:
      case 9: {  // time passes
        uint32_t ms = pick(4) == 0 ? pick(1500) : pick(120);
        sequencer::advanceOffline(ms);
        log << "advance " << ms << "\n";
        if (model.mode == "playing") {
          uint32_t reach = model.position + ms;
          if (reach >= model.end) {
            // Within the slack of the end it may still be playing.
            if (reach >= model.end + kClockSlackMs) {
              model.mode = "stopped";
              model.position = model.end;
            } else {
              model.mode = "either";
              model.position = model.end;
            }
          } else {
            model.position = reach;
            model.mode = "playing-near";
          }
        }
        break;
      }
      case 10: {  // text that must be refused and change nothing
        static const char* const kBad[] = {
            "play midifile from",
            "play midifile from x",
            "seek midifile",
            "seek midifile to -1",
            "status midifile",
            "status midifile colour",
            "play nosuchalias",
            "\"play midifile",
            "pause",
            "",
            "play midifile from 1 from 2",
            "jump midifile",
            "set midifile time format frames",
            "play midifile from 4294967296",
            "open midifile",
        };
        std::string text = kBad[pick(std::size(kBad))];
        ASSERT_NE(sendLogged(text), 0u) << text;
        break;
      }
      case 11: {  // random bytes
        std::string text(pick(40), ' ');
        for (char& c : text) c = static_cast<char>(1 + pick(255));
        sendLogged(text);  // any result; only the state is checked
        break;
      }
      case 12:
        if (pick(8) == 0) {
          ASSERT_EQ(sendLogged(pick(2) ? "close midifile" : "close all"), 0u);
          model.open = false;
        }
        break;
      default:  // status requests, checked below anyway
        ASSERT_EQ(sendLogged("status midifile length"), 0u);
        break;
    }
  }

  void check() {
    if (!model.open) {
      uint32_t result = 0;
      status("mode", &result);
      ASSERT_EQ(result, err::kAliasNotOpen);
      return;
    }
    std::string mode = status("mode");
    uint32_t position = this->position();
    ASSERT_EQ(status("length"), std::to_string(kLength));
    ASSERT_LE(position, kLength);
    if (model.mode == "playing-near") {
      ASSERT_EQ(mode, "playing");
      // The last reading was rounded down to a whole millisecond.
      ASSERT_LE(position, model.position + 1);
      ASSERT_GE(position + kClockSlackMs, model.position);
      model.mode = "playing";
      model.position = position;
    } else if (model.mode == "either") {
      ASSERT_TRUE(mode == "playing" || mode == "stopped") << mode;
      ASSERT_GE(position + kClockSlackMs, model.position);
      model.mode = mode;
      model.position = position;
    } else {
      ASSERT_EQ(mode, model.mode);
      ASSERT_EQ(position, model.position);
    }
  }
};

TEST_F(CommandStress, ThousandsOfRandomCommandsKeepModeAndPositionConsistent) {
  write("song.mid", songOf(kLength));
  for (uint32_t seed : {1u, 2u, 3u}) {
    random.seed(seed);
    model = Model{false};
    log.str("");
    for (int i = 0; i < 1500; ++i) {
      step();
      if (HasFatalFailure()) FAIL() << "seed " << seed << " step " << i << "\n" << log.str();
      check();
      if (HasFatalFailure()) FAIL() << "seed " << seed << " step " << i << "\n" << log.str();
    }
    mciSendStringA("close all", nullptr, 0, 0);
  }
}

}  // namespace
}  // namespace brisola::test
