// The floor of a live player's cost: FluidSynth alone rendering a song unpaced, with the
// player's own synth settings (44,100 Hz, one synth thread, thread-safe API off, samples
// loaded on demand) in 4,096-frame calls, no sound card and no file. Prints the CPU seconds a
// minute of audio between song seconds FROM and TO (the span a live figure measures) as
// "cpu_s_per_min=.. audio_s=..".
// Each NAME=VALUE after TO sets a FluidSynth setting instead of its default (interp=N the
// interpolation of every channel, out=FILE writes the sound as 32-bit float frames), so that
// where the synth's time goes can be taken apart, and a setting's sound compared.
// Usage: synth_floor SOUNDFONT FILE.mid FROM TO [NAME=VALUE ...]

#include <fluidsynth.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sequencer/reader/synth_state_model.h"

namespace {

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: synth_floor SOUNDFONT FILE.mid FROM TO [NAME=VALUE ...]\n");
    return 2;
  }
  constexpr int kRate = 44100, kCall = 4096;
  const double from = std::atof(argv[3]), to = std::atof(argv[4]);
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings, "synth.device-id", brisola::sequencer::kSynthDeviceId);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  int interpolation = -1;
  std::FILE* out = nullptr;
  for (int i = 5; i < argc; ++i) {
    const char* equals = std::strchr(argv[i], '=');
    if (equals == nullptr) {
      std::fprintf(stderr, "synth_floor: %s is no NAME=VALUE\n", argv[i]);
      return 2;
    }
    const std::string name(argv[i], static_cast<size_t>(equals - argv[i])), value(equals + 1);
    bool set = true;
    if (name == "interp") {
      interpolation = std::atoi(value.c_str());
    } else if (name == "out") {
      out = std::fopen(value.c_str(), "wb");
      set = out != nullptr;
    } else if (fluid_settings_get_type(settings, name.c_str()) == FLUID_INT_TYPE) {
      set = fluid_settings_setint(settings, name.c_str(), std::atoi(value.c_str())) == FLUID_OK;
    } else if (fluid_settings_get_type(settings, name.c_str()) == FLUID_NUM_TYPE) {
      set = fluid_settings_setnum(settings, name.c_str(), std::atof(value.c_str())) == FLUID_OK;
    } else {
      set = fluid_settings_setstr(settings, name.c_str(), value.c_str()) == FLUID_OK;
    }
    if (!set) {
      std::fprintf(stderr, "synth_floor: cannot set %s\n", argv[i]);
      return 2;
    }
  }
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (interpolation >= 0) fluid_synth_set_interp_method(synth, -1, interpolation);
  fluid_player_t* player = new_fluid_player(synth);
  if (fluid_synth_sfload(synth, argv[1], 1) == FLUID_FAILED ||
      fluid_player_add(player, argv[2]) != FLUID_OK || fluid_player_play(player) != FLUID_OK) {
    std::fprintf(stderr, "synth_floor: cannot load %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  std::vector<float> left(kCall), right(kCall);
  // Timed from the first call at or after FROM to the last one that starts before TO.
  const long first = long(from * kRate), last = long(to * kRate);
  long timedFrom = -1, frame = 0;
  double start = 0;
  for (; frame < last; frame += kCall) {
    if (timedFrom < 0 && frame >= first) {
      timedFrom = frame;
      start = threadCpuSeconds();
    }
    fluid_synth_write_float(synth, kCall, left.data(), 0, 1, right.data(), 0, 1);
    if (out != nullptr && timedFrom >= 0) {
      std::fwrite(left.data(), sizeof(float), kCall, out);
      std::fwrite(right.data(), sizeof(float), kCall, out);
    }
  }
  if (out != nullptr) std::fclose(out);
  const double cpu = threadCpuSeconds() - start;
  const double audio = double(frame - timedFrom) / kRate;
  std::printf("cpu_s_per_min=%.4f audio_s=%.2f\n", cpu / audio * 60, audio);
  delete_fluid_player(player);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return 0;
}
