// The floor of a live player's cost: FluidSynth alone rendering a song unpaced, with the
// player's own synth settings (44,100 Hz, one synth thread, thread-safe API off, samples
// loaded on demand) in 4,096-frame calls, no sound card and no file. Prints the CPU seconds a
// minute of audio between song seconds FROM and TO (the span a live figure measures) as
// "cpu_s_per_min=.. audio_s=..".
// Usage: synth_floor SOUNDFONT FILE.mid FROM TO

#include <fluidsynth.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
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
  if (argc != 5) {
    std::fprintf(stderr, "usage: synth_floor SOUNDFONT FILE.mid FROM TO\n");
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
  fluid_synth_t* synth = new_fluid_synth(settings);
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
  }
  const double cpu = threadCpuSeconds() - start;
  const double audio = double(frame - timedFrom) / kRate;
  std::printf("cpu_s_per_min=%.4f audio_s=%.2f\n", cpu / audio * 60, audio);
  delete_fluid_player(player);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return 0;
}
