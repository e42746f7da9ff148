#include "platform/sequencer/output/backends.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sequencer/output/fluidsynth_driver.h"
#include "platform/sequencer/output/jack_driver.h"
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
  // The output's name when it plays only where it is chosen (audio_drivers.h), ahead of the
  // rest then; null for the way the sound goes by default.
  const char* chosenAs;
};

// In the order they are tried.
constexpr Backend kBackends[] = {
    // JACK's graph, where the user chose it: when it is missing the sound goes the default way.
    {[](fluid_settings_t*) { return jackDrivers(); }, false, "jack"},
    // The sound server's own protocol: the desktop's mixer names the stream.
    {[](fluid_settings_t*) { return pulseDrivers(); }, true, nullptr},
    // FluidSynth's drivers: the sound card through ALSA, where no sound server answers.
    {&fluidSynthDrivers, false, nullptr},
};

class BackendsInOrder final : public AudioDrivers {
 public:
  static constexpr auto kServerGoneFor = std::chrono::seconds(3);

  explicit BackendsInOrder(fluid_settings_t* synthSettings) {
    for (const Backend& backend : kBackends)
      rows_.push_back(
          Row{backend.make(synthSettings), backend.server, backend.chosenAs, false, std::nullopt});
  }

  void* open(DriverSlot& slot) override {
    if (void* driver = openChosenRow(slot)) return driver;
    return openDefault(slot);
  }
  void* openChosen(DriverSlot& slot) override {
    return chosenRow() != nullptr ? openChosenRow(slot) : openDefault(slot);
  }
  void close(void* handle) override {
    auto* opened = static_cast<OpenedDriver*>(handle);
    opened->row->drivers->close(opened->driver);
    delete opened;
  }
  void nameSong(void* handle, const std::string& title) override {
    auto* opened = static_cast<OpenedDriver*>(handle);
    opened->row->drivers->nameSong(opened->driver, title);
  }
  void choose(const std::string& output) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    chosen_ = output;
  }
  bool outranked(void* handle) override {
    return static_cast<OpenedDriver*>(handle)->row != chosenRow() &&
           (chosenRow() != nullptr || static_cast<OpenedDriver*>(handle)->row->chosenAs);
  }

 private:
  struct Row {
    std::shared_ptr<AudioDrivers> drivers;
    bool server;
    const char* chosenAs;
    // Guarded by mutex_.
    bool answered = false;
    std::optional<std::chrono::steady_clock::time_point> unansweredSince;
  };
  // Which backend opened a driver: the handle the output holds.
  struct OpenedDriver {
    Row* row;
    void* driver;
  };

  // The row of the output chosen; null for the default way.
  Row* chosenRow() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Row& row : rows_)
      if (row.chosenAs != nullptr && chosen_ == row.chosenAs) return &row;
    return nullptr;
  }

  void* openChosenRow(DriverSlot& slot) {
    Row* row = chosenRow();
    if (row == nullptr) return nullptr;
    void* driver = row->drivers->open(slot);
    return driver ? new OpenedDriver{row, driver} : nullptr;
  }

  void* openDefault(DriverSlot& slot) {
    for (Row& row : rows_) {
      if (row.chosenAs != nullptr) continue;
      if (void* driver = row.drivers->open(slot)) {
        const std::lock_guard<std::mutex> lock(mutex_);
        row.answered = true;
        row.unansweredSince.reset();
        return new OpenedDriver{&row, driver};
      }
      if (row.server && stillTheWay(row)) return nullptr;
    }
    return nullptr;
  }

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
  std::string chosen_;  // guarded by mutex_
};

}  // namespace

std::shared_ptr<AudioDrivers> backendsInOrder(fluid_settings_t* synthSettings) {
  return std::make_shared<BackendsInOrder>(synthSettings);
}

}  // namespace brisola::sequencer
