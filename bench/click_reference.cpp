// The click as FluidSynth sounds it when its note-on lands exactly on a frame: 0.1 s of
// silence, then the click, as a 16-bit stereo WAV at 44,100 Hz. The comparison detects the
// onset in it the same way as in the players' renders: the gap between the note-on and the
// detected onset is the click's own attack, taken off every measured onset error.
// Usage: click_reference SOUNDFONT OUT.wav   (prints the note-on's frame)

#include <fluidsynth.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/support/bench_inputs.h"

namespace {

void put32(std::FILE* f, uint32_t v) {
  for (int i = 0; i < 4; ++i) std::fputc(int(v >> (8 * i)) & 0xFF, f);
}
void put16(std::FILE* f, uint16_t v) {
  std::fputc(v & 0xFF, f);
  std::fputc(v >> 8, f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: click_reference SOUNDFONT OUT.wav\n");
    return 2;
  }
  constexpr int kRate = 44100, kBlock = 64, kNoteFrame = 69 * kBlock, kFrames = kRate;
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (fluid_synth_sfload(synth, argv[1], 1) == FLUID_FAILED) return 1;
  fluid_synth_cc(synth, brisola::bench::kDrumChannel, 7, 127);
  std::vector<int16_t> samples(2 * kFrames);
  // A whole number of FluidSynth's blocks first, so that the note-on starts the next one.
  fluid_synth_write_s16(synth, kNoteFrame, samples.data(), 0, 2, samples.data(), 1, 2);
  fluid_synth_noteon(synth, brisola::bench::kDrumChannel, brisola::bench::kClickKey, 127);
  fluid_synth_write_s16(synth, kFrames - kNoteFrame, samples.data() + 2 * kNoteFrame, 0, 2,
                        samples.data() + 2 * kNoteFrame, 1, 2);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  const uint32_t bytes = uint32_t(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, out);
  put32(out, 36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, out);
  put32(out, 16);
  put16(out, 1);
  put16(out, 2);
  put32(out, kRate);
  put32(out, kRate * 4);
  put16(out, 4);
  put16(out, 16);
  std::fwrite("data", 1, 4, out);
  put32(out, bytes);
  std::fwrite(samples.data(), 2, samples.size(), out);
  std::fclose(out);
  std::printf("%d\n", kNoteFrame);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return 0;
}
