#include "platform/sequencer/soundfont/soundfont_hydra.h"

#include <cstring>

#include "platform/kernel/regular_file.h"

namespace brisola::sequencer {

using kernel::littleEndian32;
using kernel::readAt;

namespace {

// A pdta list larger than this is no SoundFont's (FluidR3_GM's is under 0.5 MB).
constexpr uint32_t kMaxPresetData = 64u << 20;

// A LIST chunk of 'type' at 'offset': the size of what follows its type.
bool readList(int fd, uint64_t offset, uint64_t fileSize, const char* type, uint32_t& size) {
  uint8_t head[12];
  if (offset + 12 > fileSize || !readAt(fd, offset, head, sizeof head)) return false;
  size = littleEndian32(head + 4);
  if (std::memcmp(head, "LIST", 4) != 0 || std::memcmp(head + 8, type, 4) != 0 || size < 4)
    return false;
  size -= 4;
  return offset + 12 + size <= fileSize;
}

// Takes the next sub-chunk of the pdta list, which must be 'id' with whole records.
bool takeChunk(const std::vector<uint8_t>& data, size_t& at, const char* id, size_t recordSize,
               std::vector<uint8_t>& chunk) {
  if (at + 8 > data.size() || std::memcmp(data.data() + at, id, 4) != 0) return false;
  const uint32_t size = littleEndian32(data.data() + at + 4);
  if (size % recordSize != 0 || size < recordSize || size > data.size() - at - 8) return false;
  chunk.assign(data.begin() + static_cast<ptrdiff_t>(at + 8),
               data.begin() + static_cast<ptrdiff_t>(at + 8 + size));
  at += 8 + size;
  return true;
}

// Index fields of consecutive records, from 0, never decreasing, the terminal one equal to
// 'end' (the number of records they index, not counting that chunk's terminal record).
bool indicesInOrder(const std::vector<uint8_t>& records, size_t recordSize, size_t field,
                    size_t end) {
  size_t previous = 0;
  for (size_t at = 0; at < records.size(); at += recordSize) {
    const size_t index = hydraWord(records, at + field);
    if ((at == 0 && index != 0) || index < previous) return false;
    previous = index;
  }
  return previous == end;
}

// The instrument (or sample) each zone refers to, as FluidSynth reads it: its first such
// generator, which ends the zone. Every one must name an existing record.
bool referencesInRange(const std::vector<uint8_t>& bags, const std::vector<uint8_t>& generators,
                       uint16_t referring, size_t count) {
  for (size_t bag = 0; bag + kBagSize < bags.size(); bag += kBagSize) {
    const size_t end = hydraWord(bags, bag + kBagSize);
    for (size_t g = hydraWord(bags, bag); g < end; ++g) {
      if (hydraWord(generators, g * kGeneratorSize) != referring) continue;
      if (hydraWord(generators, g * kGeneratorSize + 2) >= count) return false;
      break;
    }
  }
  return true;
}

}  // namespace

PresetId SoundFontHydra::preset(size_t index) const {
  const size_t at = index * kPresetSize;
  return {hydraWord(phdr, at + 22), hydraWord(phdr, at + 20)};
}

bool SoundFontHydra::has(PresetId wanted) const {
  for (size_t i = 0; i < presetCount(); ++i) {
    if (preset(i) == wanted) return true;
  }
  return false;
}

SoundFontForm checkSoundFontForm(int fd, uint64_t fileSize, FormLength length) {
  uint8_t head[12];
  if (fileSize < 12 || !readAt(fd, 0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "sfbk", 4) != 0) {
    return SoundFontForm::NotSoundFont;
  }
  const uint64_t formEnd = uint64_t{littleEndian32(head + 4)} + 8;
  const bool fits = length == FormLength::WholeFile ? formEnd == fileSize : formEnd <= fileSize;
  return fits ? SoundFontForm::SoundFont : SoundFontForm::WrongSize;
}

std::unique_ptr<const SoundFontHydra> readSoundFontHydra(int fd, uint64_t fileSize) {
  if (checkSoundFontForm(fd, fileSize, FormLength::WholeFile) != SoundFontForm::SoundFont)
    return nullptr;
  // FluidSynth reads the three lists one after the other, without pad bytes.
  uint32_t size = 0;
  uint64_t at = 12;
  if (!readList(fd, at, fileSize, "INFO", size)) return nullptr;
  at += 12 + size;
  if (!readList(fd, at, fileSize, "sdta", size)) return nullptr;
  at += 12 + size;
  auto hydra = std::make_unique<SoundFontHydra>();
  hydra->presetDataOffset = at;
  if (!readList(fd, at, fileSize, "pdta", size) || size > kMaxPresetData) return nullptr;
  std::vector<uint8_t> data(size);
  if (!readAt(fd, at + 12, data.data(), data.size())) return nullptr;

  size_t next = 0;
  SoundFontHydra& h = *hydra;
  if (!takeChunk(data, next, "phdr", kPresetSize, h.phdr) ||
      !takeChunk(data, next, "pbag", kBagSize, h.pbag) ||
      !takeChunk(data, next, "pmod", kModulatorSize, h.pmod) ||
      !takeChunk(data, next, "pgen", kGeneratorSize, h.pgen) ||
      !takeChunk(data, next, "inst", kInstrumentSize, h.inst) ||
      !takeChunk(data, next, "ibag", kBagSize, h.ibag) ||
      !takeChunk(data, next, "imod", kModulatorSize, h.imod) ||
      !takeChunk(data, next, "igen", kGeneratorSize, h.igen) ||
      !takeChunk(data, next, "shdr", kSampleSize, h.shdr) || next != data.size()) {
    return nullptr;
  }
  const bool inOrder = indicesInOrder(h.phdr, kPresetSize, 24, h.pbag.size() / kBagSize - 1) &&
                       indicesInOrder(h.pbag, kBagSize, 0, h.pgen.size() / kGeneratorSize - 1) &&
                       indicesInOrder(h.pbag, kBagSize, 2, h.pmod.size() / kModulatorSize - 1) &&
                       indicesInOrder(h.inst, kInstrumentSize, 20, h.ibag.size() / kBagSize - 1) &&
                       indicesInOrder(h.ibag, kBagSize, 0, h.igen.size() / kGeneratorSize - 1) &&
                       indicesInOrder(h.ibag, kBagSize, 2, h.imod.size() / kModulatorSize - 1);
  if (!inOrder || !referencesInRange(h.pbag, h.pgen, kInstrumentGenerator, h.instrumentCount()) ||
      !referencesInRange(h.ibag, h.igen, kSampleGenerator, h.sampleCount())) {
    return nullptr;
  }
  return hydra;
}

}  // namespace brisola::sequencer
