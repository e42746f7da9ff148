// How long other readers take to load a MIDI file and how much memory they hold for it:
// "smf" loads it with libsmf (smf_load), "fluidsynth" with FluidSynth's player, which reads
// the whole file when playing starts (on the first block rendered after fluid_player_play).
// Prints "open_ms=.. peak_bytes=.. kept_bytes=..".
// Usage: peer_load smf|fluidsynth FILE.mid

#include <fluidsynth.h>
#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <malloc.h>
#include <smf.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/process_memory.h"

using brisola::bench::statusKb;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: peer_load smf|fluidsynth FILE.mid\n");
    return 2;
  }
  const std::string reader = argv[1];
  const char* path = argv[2];
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  if (reader == "fluidsynth") {
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    settings = new_fluid_settings();
    synth = new_fluid_synth(settings);
    player = new_fluid_player(synth);
  }
  float left[64], right[64];
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = statusKb("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  smf_t* smf = nullptr;
  if (reader == "smf") {
    smf = smf_load(path);
    if (!smf) return 1;
  } else if (player) {
    if (fluid_player_add(player, path) != FLUID_OK || fluid_player_play(player) != FLUID_OK)
      return 1;
    fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1);
  } else {
    std::fprintf(stderr, "peer_load: unknown reader %s\n", reader.c_str());
    return 2;
  }
  const auto end = std::chrono::steady_clock::now();
  const long peak = statusKb("VmHWM:"), kept = statusKb("VmRSS:");
  std::printf("open_ms=%.3f peak_bytes=%ld kept_bytes=%ld\n",
              std::chrono::duration<double, std::milli>(end - start).count(),
              (peak - before) * 1024, (kept - before) * 1024);
  std::fflush(stdout);
  // Leaving without freeing: tearing down millions of events would only cost time here.
  std::_Exit(0);
}
