#include "platform/sequencer/output/backends.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/sequencer/output/fluidsynth_driver.h"
#include "platform/sequencer/output/pulse_driver.h"

namespace brisola::sequencer {

namespace {

struct Backend {
  std::shared_ptr<AudioDrivers> (*make)(fluid_settings_t* synthSettings);
  // A sound server: once it has answered, it is the way to the sound on this machine. While
  // it restarts, the rows after it would be a way to nowhere (or ALSA's own route to that
  // same server), and a stream on one of them would keep the output from ever going back. So
  // they are tried only while it has not answered yet, or has not for a while.
  bool server;
};

// In the order they are tried.
constexpr Backend kBackends[] = {
    // The sound server's own protocol: the desktop's mixer names the stream.
    {[](fluid_settings_t*) { return pulseDrivers(); }, true},
    // FluidSynth's drivers: the sound card through ALSA, where no sound server answers.
    {&fluidSynthDrivers, false},
};

// Which backend opened a driver: the handle the output holds.
struct OpenedDriver {
  AudioDrivers* owner;
  void* driver;
};

class BackendsInOrder final : public AudioDrivers {
 public:
  static constexpr auto kServerGoneFor = std::chrono::seconds(3);

  explicit BackendsInOrder(fluid_settings_t* synthSettings) {
    for (const Backend& backend : kBackends)
      rows_.push_back(Row{backend.make(synthSettings), backend.server, false, std::nullopt});
  }

  void* open(DriverSlot& slot) override {
    for (Row& row : rows_) {
      if (void* driver = row.drivers->open(slot)) {
        const std::lock_guard<std::mutex> lock(mutex_);
        row.answered = true;
        row.unansweredSince.reset();
        return new OpenedDriver{row.drivers.get(), driver};
      }
      if (row.server && stillTheWay(row)) return nullptr;
    }
    return nullptr;
  }
  void close(void* handle) override {
    auto* opened = static_cast<OpenedDriver*>(handle);
    opened->owner->close(opened->driver);
    delete opened;
  }
  void nameSong(void* handle, const std::string& title) override {
    auto* opened = static_cast<OpenedDriver*>(handle);
    opened->owner->nameSong(opened->driver, title);
  }

 private:
  struct Row {
    std::shared_ptr<AudioDrivers> drivers;
    bool server;
    // Guarded by mutex_.
    bool answered = false;
    std::optional<std::chrono::steady_clock::time_point> unansweredSince;
  };

  // A server that did not open a driver just now: whether it answered before, and lately
  // enough that the rows after it wait for it.
  bool stillTheWay(Row& row) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (!row.unansweredSince) row.unansweredSince = now;
    return row.answered && now - *row.unansweredSince < kServerGoneFor;
  }

  std::vector<Row> rows_;
  std::mutex mutex_;
};

}  // namespace

std::shared_ptr<AudioDrivers> backendsInOrder(fluid_settings_t* synthSettings) {
  return std::make_shared<BackendsInOrder>(synthSettings);
}

}  // namespace brisola::sequencer
