/*
 * Lets a FluidSynth audio driver pull its sound from a DriverSlot: settings prepared once in the
 * constructor serve each open(), and the driver then calls back with buffers that the slot fills.
 */
#include "platform/sequencer/output/fluidsynth_driver.h"

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

namespace {

int driverCallback(void* data, int frames, int /*effectCount*/, float* /*effects*/[], int outCount,
                   float* out[]) {
  // Without two channels there is nowhere to put the right one, so the slot is not asked and
  // counts no beat.
  if (outCount < 2 || frames <= 0) return FLUID_OK;
  static_cast<DriverSlot*>(data)->serve(out[0], out[1], static_cast<size_t>(frames));
  return FLUID_OK;
}

class FluidSynthDrivers final : public AudioDrivers {
 public:
  explicit FluidSynthDrivers(fluid_settings_t* synthSettings) : settings_(new_fluid_settings()) {
    char* driver = nullptr;
    // The string is a copy owned here, hence fluid_free; without one, FluidSynth's default driver
    // stays.
    if (fluid_settings_dupstr(synthSettings, "audio.driver", &driver) == FLUID_OK && driver) {
      fluid_settings_setstr(settings_, "audio.driver", driver);
      fluid_free(driver);
    }
    // Nothing resamples on this path, unlike JACK's, so the device is asked for the song's rate.
    fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
    fluid_settings_setint(settings_, "audio.period-size", kDevicePeriodFrames);
    fluid_settings_setint(settings_, "audio.periods", kDevicePeriods);
  }
  ~FluidSynthDrivers() override { delete_fluid_settings(settings_); }

  void* open(DriverSlot& slot) override {
    // Null when no device opens, which sends the caller on to its next backend.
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
