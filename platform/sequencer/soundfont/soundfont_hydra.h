#pragma once
// Internal to the sequencer library, its tests and its fuzzer.
// The preset data of a SoundFont (its "pdta" list: presets, instruments, their zones and the
// sample headers), read once from a file that is held open, so that a cut of it can be made
// for each song (see soundfont_cut.h). Only a file laid out as FluidSynth reads it gets one:
// INFO, sdta and pdta lists in that order, the nine record chunks complete, every index in
// order and in range. Any other file is played whole. Any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/kernel/byte_order.h"
#include "platform/sequencer/soundfont/song_presets.h"

namespace brisola::sequencer {

// Sizes of the records of each pdta chunk, and the generators that end a zone (the instrument
// of a preset zone, the sample of an instrument zone).
constexpr size_t kPresetSize = 38, kBagSize = 4, kModulatorSize = 10, kGeneratorSize = 4,
                 kInstrumentSize = 22, kSampleSize = 46;
constexpr uint16_t kInstrumentGenerator = 41, kSampleGenerator = 53;

// The record chunks of a pdta list, each with its terminal record, as bytes of the file.
struct SoundFontHydra {
  // Where the pdta list starts in the file: everything before it is served as it is.
  uint64_t presetDataOffset = 0;
  std::vector<uint8_t> phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;

  // Records, not counting the terminal ones.
  size_t presetCount() const { return phdr.size() / kPresetSize - 1; }
  size_t instrumentCount() const { return inst.size() / kInstrumentSize - 1; }
  size_t sampleCount() const { return shdr.size() / kSampleSize - 1; }
  PresetId preset(size_t index) const;
  // Whether the font has this preset, as FluidSynth looks one up.
  bool has(PresetId preset) const;
};

// How the size a SoundFont's RIFF form gives may lie against the file's own.
enum class FormLength {
  // No longer than the file: bytes after the form are let be, as FluidSynth lets them be.
  WithinFile,
  // Exactly the file: a cut gives its form the size of the cut, so only a file whose form
  // already says its size is cut, or the cut would load where the whole file does not.
  WholeFile,
};
enum class SoundFontForm { SoundFont, NotSoundFont, WrongSize };
// Checks the RIFF form of the SoundFont open as 'fd', 'fileSize' bytes long: "sfbk", of a
// size that fits 'length'.
SoundFontForm checkSoundFontForm(int fd, uint64_t fileSize, FormLength length);

// The hydra of the SoundFont open as 'fd', 'size' bytes long; null when it is laid out in a
// way this reader does not follow exactly (the file is then played whole).
std::unique_ptr<const SoundFontHydra> readSoundFontHydra(int fd, uint64_t size);

// A little-endian field of the records.
inline uint16_t hydraWord(const std::vector<uint8_t>& bytes, size_t at) {
  return kernel::littleEndian16(bytes.data() + at);
}

}  // namespace brisola::sequencer
