#include "platform/sequencer/audio_output.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/sequencer/song.h"

namespace brisola::sequencer {

namespace {
using Clock = std::chrono::steady_clock;
constexpr size_t kNullChunkFrames = 256;
constexpr int kDevicePeriodFrames = 256;
constexpr int kDevicePeriods = 4;
constexpr uint64_t kUnderrunFrames = kDevicePeriodFrames * kDevicePeriods;
// The silent clock catches up with real time this often: fine enough for positions read every
// 50 ms, and rare enough to cost nothing while nothing plays.
constexpr auto kNullWakeInterval = std::chrono::milliseconds(5);
constexpr size_t kOfflineChunkFrames = 4096;
// A device that has not asked for sound for this long has failed.
constexpr auto kStallLimit = std::chrono::milliseconds(400);
constexpr auto kWatchInterval = std::chrono::milliseconds(50);
// Idle for this long, the device is closed until the next play.
constexpr auto kSleepAfter = std::chrono::seconds(1);
}  // namespace

NullOutput::NullOutput(Renderer& renderer) : renderer_(renderer) {
  thread_ = std::thread([this] { run(); });
}

NullOutput::~NullOutput() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void NullOutput::run() {
  float left[kNullChunkFrames];
  float right[kNullChunkFrames];
  const auto start = Clock::now();
  uint64_t rendered = 0;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    const uint64_t due = static_cast<uint64_t>(elapsed.count()) * kSampleRate / 1000000;
    lock.unlock();
    // Further behind than a sound card's buffer: a real device would have run dry.
    if (due > rendered + kUnderrunFrames && renderer_.playing()) underruns_.fetch_add(1);
    while (rendered + kNullChunkFrames <= due) {
      renderer_.renderWaiting(left, right, kNullChunkFrames);
      rendered += kNullChunkFrames;
    }
    lock.lock();
    wake_.wait_for(lock, kNullWakeInterval);
  }
}

AudioOutput::AudioOutput(fluid_settings_t* settings, Renderer& renderer)
    : renderer_(renderer), settings_(settings) {
  // Four periods of 256 frames instead of FluidSynth's sixteen of 64: the same 23 ms of
  // buffering, so the first sound and a stop are heard as soon, with a quarter of the wake-ups.
  fluid_settings_setint(settings, "audio.period-size", kDevicePeriodFrames);
  fluid_settings_setint(settings, "audio.periods", kDevicePeriods);
  driver_ = new_fluid_audio_driver2(settings, &AudioOutput::callback, this);
  if (!driver_) {
    fallBackToNull();
    return;
  }
  watcher_ = std::thread([this] { watch(); });
}

AudioOutput::~AudioOutput() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  driverAbandoned_.store(true);
  if (driver_) delete_fluid_audio_driver(driver_);
  fallback_.reset();
}

OutputKind AudioOutput::kind() const {
  return fellBack_.load() ? OutputKind::Null : OutputKind::Audio;
}

int AudioOutput::callback(void* data, int frames, int effectCount, float* effects[], int outCount,
                          float* out[]) {
  auto* self = static_cast<AudioOutput*>(data);
  if (outCount < 2 || frames <= 0) return FLUID_OK;
  if (self->simulatedFailure_.load(std::memory_order_relaxed) ||
      self->driverAbandoned_.load(std::memory_order_relaxed)) {
    std::memset(out[0], 0, sizeof(float) * static_cast<size_t>(frames));
    std::memset(out[1], 0, sizeof(float) * static_cast<size_t>(frames));
    return FLUID_OK;
  }
  if (!self->renderer_.renderOrSilence(out[0], out[1], static_cast<size_t>(frames)) &&
      self->renderer_.playing())
    self->silencedWhilePlaying_.fetch_add(1, std::memory_order_relaxed);
  self->heartbeat_.fetch_add(1, std::memory_order_relaxed);
  return FLUID_OK;
}

void AudioOutput::watch() {
  uint64_t lastBeat = heartbeat_.load();
  auto lastChange = Clock::now();
  auto busySince = Clock::now();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kWatchInterval);
    const uint64_t beat = heartbeat_.load();
    const auto now = Clock::now();
    if (asleep_ || !renderer_.idle()) busySince = now;
    if (asleep_ || reopened_) {
      // A closed device asks for nothing and has not failed; a reopened one gets the whole
      // stall limit from now to start asking.
      reopened_ = false;
      lastBeat = beat;
      lastChange = now;
      continue;
    }
    if (now - busySince > kSleepAfter && driver_) {
      delete_fluid_audio_driver(driver_);
      driver_ = nullptr;
      asleep_ = true;
      continue;
    }
    if (beat != lastBeat) {
      lastBeat = beat;
      lastChange = now;
    } else if (now - lastChange > kStallLimit) {
      lock.unlock();
      fallBackToNull();
      return;
    }
  }
}

void AudioOutput::wake() {
  std::unique_lock lock(mutex_);
  if (!asleep_ || stopping_) return;
  asleep_ = false;
  reopened_ = true;
  driver_ = new_fluid_audio_driver2(settings_, &AudioOutput::callback, this);
  if (driver_) return;
  lock.unlock();
  fallBackToNull();
}

uint64_t AudioOutput::underruns() const {
  // The fallback is made once and never replaced, so reading it unlocked is safe once set.
  const uint64_t fallback = fellBack_.load() && fallback_ ? fallback_->underruns() : 0;
  return silencedWhilePlaying_.load() + fallback;
}

bool AudioOutput::asleep() {
  std::lock_guard lock(mutex_);
  return asleep_;
}

void AudioOutput::fallBackToNull() {
  // The device thread may still wake up; from now on it renders nothing.
  driverAbandoned_.store(true);
  std::lock_guard lock(mutex_);
  if (stopping_ || fallback_) return;
  fallback_ = std::make_unique<NullOutput>(renderer_);
  fellBack_.store(true);
}

OfflineOutput::OfflineOutput(Renderer& renderer, std::shared_ptr<WavWriter> wav)
    : renderer_(renderer),
      wav_(std::move(wav)),
      left_(kOfflineChunkFrames),
      right_(kOfflineChunkFrames) {}

void OfflineOutput::advance(uint32_t ms) {
  elapsedMs_ += ms;
  const uint64_t due = elapsedMs_ * kSampleRate / 1000;
  while (renderedFrames_ < due) {
    const size_t chunk =
        static_cast<size_t>(std::min<uint64_t>(due - renderedFrames_, kOfflineChunkFrames));
    renderer_.renderWaiting(left_.data(), right_.data(), chunk);
    if (wav_) wav_->write(left_.data(), right_.data(), chunk);
    renderedFrames_ += chunk;
  }
  if (wav_) wav_->flush();
}

}  // namespace brisola::sequencer
