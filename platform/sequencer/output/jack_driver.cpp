#include "platform/sequencer/output/jack_driver.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/sequencer/output/library_messages.h"
#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

namespace {

constexpr const char* kClientName = "Brisola";
constexpr const char* kPortNames[2] = {"left", "right"};
// A server that has not taken a new client within this long is frozen (stopped, or stuck):
// the output goes the default way meanwhile. A menu that asks waits less.
constexpr auto kConnectPatience = std::chrono::milliseconds(250);
constexpr auto kAskPatience = std::chrono::milliseconds(100);

// True while a connection waits for a frozen server: no other is tried until it returns.
std::atomic<bool> connectionWaits{false};

// A new client of the server, null when none opens within 'patience'. JACK's library waits for
// as long as a frozen server does not answer, so the connection is made on a thread of its
// own; one that comes too late is closed there, never activated. While it waits, every other
// try gives null at once.
jack_client_t* connectWithin(const char* name, std::chrono::milliseconds patience) {
  if (connectionWaits.exchange(true)) return nullptr;
  struct Connection {
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
    bool abandoned = false;
    jack_client_t* client = nullptr;
  };
  auto connection = std::make_shared<Connection>();
  std::thread([connection, name = std::string(name)] {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    std::unique_lock lock(connection->mutex);
    if (connection->abandoned) {
      lock.unlock();
      if (client != nullptr) jack_client_close(client);
      connectionWaits.store(false);
      return;
    }
    connection->client = client;
    connection->returned = true;
    connection->done.notify_all();
  }).detach();
  std::unique_lock lock(connection->mutex);
  if (!connection->done.wait_for(lock, patience, [&] { return connection->returned; })) {
    connection->abandoned = true;  // the thread lets the next try in when it returns
    return nullptr;
  }
  connectionWaits.store(false);
  return connection->client;
}

// The song's frames on their way to a server that runs at another rate: each server frame is
// read off the curve through the four song frames around it (cubic Hermite, Catmull-Rom), the
// song's frames taken a period at a time. Process thread only.
class RateChange {
 public:
  explicit RateChange(double serverRate) : step_(kSampleRate / serverRate) {}

  void fill(DriverSlot& slot, float* left, float* right, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      while (at_ >= 1.0) {
        at_ -= 1.0;
        for (size_t k = 0; k + 1 < kTaps; ++k) taps_[k] = taps_[k + 1];
        taps_[kTaps - 1] = next(slot);
      }
      const auto t = static_cast<float>(at_);
      left[i] = between(t, 0);
      right[i] = between(t, 1);
      at_ += step_;
    }
  }

 private:
  static constexpr size_t kTaps = 4;

  // Between taps_[1] and taps_[2], at 't' of the way.
  float between(float t, size_t channel) const {
    const float before = taps_[0][channel], from = taps_[1][channel], to = taps_[2][channel],
                after = taps_[3][channel];
    const float c1 = 0.5f * (to - before);
    const float c2 = before - 2.5f * from + 2.0f * to - 0.5f * after;
    const float c3 = 0.5f * (after - before) + 1.5f * (from - to);
    return ((c3 * t + c2) * t + c1) * t + from;
  }

  std::array<float, 2> next(DriverSlot& slot) {
    if (taken_ == kDevicePeriodFrames) {
      slot.serve(left_.data(), right_.data(), kDevicePeriodFrames);
      taken_ = 0;
    }
    const std::array<float, 2> frame{left_[taken_], right_[taken_]};
    ++taken_;
    return frame;
  }

  const double step_;  // song frames a server frame
  double at_ = 1.0;    // where the next server frame lies after taps_[1], in song frames
  std::array<std::array<float, 2>, kTaps> taps_{};
  std::array<float, kDevicePeriodFrames> left_{};
  std::array<float, kDevicePeriodFrames> right_{};
  size_t taken_ = kDevicePeriodFrames;
};

// One client of ours on the server, with its two ports.
class JackClient {
 public:
  explicit JackClient(DriverSlot& slot) : slot_(slot) {}
  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;
  ~JackClient() {
    // A client whose server went away is left as it is: JACK's library crashes closing it once
    // another server runs in its place. What it holds is small, once a server goes.
    if (client_ == nullptr || gone_.load()) return;
    // Returns once the process callback has ended.
    if (active_) jack_deactivate(client_);
    jack_client_close(client_);
  }

  bool open() {
    client_ = connectWithin(kClientName, kConnectPatience);
    if (client_ == nullptr) return false;
    const jack_nframes_t rate = jack_get_sample_rate(client_);
    if (rate != kSampleRate) rateChange_.emplace(rate);
    for (int i = 0; i < 2; ++i) {
      ports_[i] = jack_port_register(client_, kPortNames[i], JACK_DEFAULT_AUDIO_TYPE,
                                     JackPortIsOutput | JackPortIsTerminal, 0);
      if (ports_[i] == nullptr) return false;
    }
    jack_set_process_callback(client_, &JackClient::process, this);
    jack_set_xrun_callback(client_, &JackClient::xrun, this);
    jack_on_info_shutdown(client_, &JackClient::shutdown, this);
    if (jack_activate(client_) != 0) return false;
    active_ = true;
    connectToPlayback();
    return true;
  }

 private:
  // The first two physical playback ports; a single one takes both channels.
  void connectToPlayback() {
    const char** playback = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    if (playback == nullptr) return;
    if (playback[0] != nullptr) {
      const char* second = playback[1] != nullptr ? playback[1] : playback[0];
      jack_connect(client_, jack_port_name(ports_[0]), playback[0]);
      jack_connect(client_, jack_port_name(ports_[1]), second);
    }
    jack_free(playback);
  }

  // JACK's process thread: real time.
  static int process(jack_nframes_t frames, void* data) {
    auto& self = *static_cast<JackClient*>(data);
    auto* left = static_cast<float*>(jack_port_get_buffer(self.ports_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(self.ports_[1], frames));
    if (self.rateChange_)
      self.rateChange_->fill(self.slot_, left, right, frames);
    else
      self.slot_.serve(left, right, frames);
    return 0;
  }

  // A cycle the server could not finish in time: counted, and playing goes on.
  static int xrun(void* data) {
    static_cast<JackClient*>(data)->slot_.countLateCycle();
    return 0;
  }

  // The server went away: no callback comes any more, which the watcher finds out.
  static void shutdown(jack_status_t, const char*, void* data) {
    static_cast<JackClient*>(data)->gone_.store(true);
  }

  DriverSlot& slot_;
  jack_client_t* client_ = nullptr;
  std::array<jack_port_t*, 2> ports_{};
  bool active_ = false;
  std::atomic<bool> gone_{false};
  std::optional<RateChange> rateChange_;
};

class JackDrivers final : public AudioDrivers {
 public:
  void* open(DriverSlot& slot) override {
    auto client = std::make_unique<JackClient>(slot);
    if (!client->open()) return nullptr;
    return client.release();
  }
  void close(void* driver) override { delete static_cast<JackClient*>(driver); }
};

}  // namespace

std::shared_ptr<AudioDrivers> jackDrivers() { return std::make_shared<JackDrivers>(); }

bool jackServerAnswers() {
  quietSoundLibraries();
  jack_client_t* client = connectWithin("Brisola-probe", kAskPatience);
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

}  // namespace brisola::sequencer
