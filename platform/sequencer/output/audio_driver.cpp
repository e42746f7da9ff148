#include "platform/sequencer/output/audio_driver.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/sequencer/output/audio_output.h"
#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

namespace {

void silence(float* left, float* right, size_t frames) {
  std::memset(left, 0, sizeof(float) * frames);
  std::memset(right, 0, sizeof(float) * frames);
}
}  // namespace

void DriverSlot::serve(float* left, float* right, size_t frames) {
  if (failed_.load(std::memory_order_relaxed)) {
    silence(left, right, frames);
    return;
  }
  // Sequentially consistent with revokeRendering(): either this callback sees the revocation,
  // or the revoker sees it serving and waits for it.
  serving_.store(true);
  beats_.fetch_add(1, std::memory_order_relaxed);
  if (mayRender_.load()) {
    if (!renderer_.renderOrSilence(left, right, frames) && renderer_.playing())
      silenced_.fetch_add(1, std::memory_order_relaxed);
  } else {
    silence(left, right, frames);
  }
  serving_.store(false);
}

template <class Ask>
auto DriverSlot::askRenderer(Ask&& ask, decltype(ask()) otherwise) {
  // The same guard as serve(): the renderer is touched only while this slot may render.
  serving_.store(true);
  const auto answer =
      mayRender_.load() && !failed_.load(std::memory_order_relaxed) ? ask() : otherwise;
  serving_.store(false);
  return answer;
}

uint64_t DriverSlot::framesReady() {
  // A failed device asks for nothing more; one on standby plays silence for as long as it
  // asks: its calls show it alive.
  if (failed_.load(std::memory_order_relaxed)) return 0;
  return askRenderer([this] { return renderer_.framesReady(); }, UINT64_MAX);
}

uint32_t DriverSlot::discards() {
  // Rendering allowed counts as a discard too: the silence played on standby goes.
  return askRenderer(
      [this] { return renderer_.discards() + grants_.load(std::memory_order_relaxed); },
      uint32_t{0});
}

void DriverSlot::stillQueued(uint64_t frames) {
  askRenderer(
      [this, frames] {
        renderer_.stillQueued(frames);
        return true;
      },
      false);
}

void DriverSlot::allowRendering() {
  grants_.fetch_add(1, std::memory_order_relaxed);
  mayRender_.store(true);
}

void DriverSlot::revokeRendering() {
  mayRender_.store(false);
  // A callback renders for at most a period, and never waits for anything.
  while (serving_.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

namespace {

int driverCallback(void* data, int frames, int /*effectCount*/, float* /*effects*/[], int outCount,
                   float* out[]) {
  if (outCount < 2 || frames <= 0) return FLUID_OK;
  static_cast<DriverSlot*>(data)->serve(out[0], out[1], static_cast<size_t>(frames));
  return FLUID_OK;
}

class FluidSynthDrivers final : public AudioDrivers {
 public:
  explicit FluidSynthDrivers(fluid_settings_t* synthSettings) : settings_(new_fluid_settings()) {
    char* driver = nullptr;
    if (fluid_settings_dupstr(synthSettings, "audio.driver", &driver) == FLUID_OK && driver) {
      fluid_settings_setstr(settings_, "audio.driver", driver);
      fluid_free(driver);
    }
    fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
    fluid_settings_setint(settings_, "audio.period-size", kDevicePeriodFrames);
    fluid_settings_setint(settings_, "audio.periods", kDevicePeriods);
  }
  ~FluidSynthDrivers() override { delete_fluid_settings(settings_); }

  void* open(DriverSlot& slot) override {
    return new_fluid_audio_driver2(settings_, &driverCallback, &slot);
  }
  void close(void* driver) override {
    delete_fluid_audio_driver(static_cast<fluid_audio_driver_t*>(driver));
  }

 private:
  fluid_settings_t* settings_;
};

}  // namespace

std::shared_ptr<AudioDrivers> fluidSynthDrivers(fluid_settings_t* synthSettings) {
  return std::make_shared<FluidSynthDrivers>(synthSettings);
}

}  // namespace brisola::sequencer
