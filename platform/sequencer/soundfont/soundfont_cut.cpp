/*
 * Cuts the preset data of a SoundFont down to what a set of notes can reach and writes it as a new
 * pdta list. cutPresetData() walks the presets first, gathering for each instrument the notes that
 * get through to it, then the instruments, marking the samples those notes get through to. Only
 * then does it write, since a reference can be renumbered only once its target has its new number.
 * Indices are followed without checks, so the hydra must have the order and ranges that
 * readSoundFontHydra() demands.
 */
#include "platform/sequencer/soundfont/soundfont_cut.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/byte_order.h"

namespace brisola::sequencer {

namespace {

constexpr uint16_t kKeyRange = 43, kVelocityRange = 44;
// Stands both for a zone that refers to nothing and for a record that is left out and so has no
// new number.
constexpr uint16_t kNone = 0xFFFF;

// What FluidSynth makes of a zone's generators: its ranges (a key range only as the first
// generator, a velocity range only first or right after it) and what it refers to (the first
// instrument or sample generator, which ends the zone).
struct Zone {
  int keyLow = 0, keyHigh = 127, velocityLow = 0, velocityHigh = 127;
  uint16_t reference = kNone;
  // A byte offset into the level's whole generator chunk, not a record index; writeHeader()
  // rebases it onto the copied zone.
  size_t referenceAt = 0;  // the generator record that names it
};

Zone readZone(const std::vector<uint8_t>& generators, size_t first, size_t end,
              uint16_t referring) {
  Zone zone;
  // At 0 either range still counts, at 1 only a velocity range does, at 2 neither. For the
  // generators 44, 43, 41 of a preset zone, the velocity range is taken, the key range after it is
  // ignored, and 41 gives the instrument.
  int level = 0;
  for (size_t g = first; g < end; ++g) {
    const size_t at = g * kGeneratorSize;
    const uint16_t id = hydraWord(generators, at);
    if (id == kKeyRange) {
      if (level == 0) {
        level = 1;
        zone.keyLow = generators[at + 2];
        zone.keyHigh = generators[at + 3];
      }
    } else if (id == kVelocityRange) {
      if (level <= 1) {
        level = 2;
        zone.velocityLow = generators[at + 2];
        zone.velocityHigh = generators[at + 3];
      }
    } else if (id == referring) {
      zone.reference = hydraWord(generators, at + 2);
      zone.referenceAt = at;
      break;
    } else {
      level = 2;
    }
  }
  return zone;
}

// The notes of 'notes' inside the zone's ranges.
NoteSet inside(const NoteSet& notes, const Zone& zone) {
  NoteSet result;
  std::bitset<128> velocities;
  // Range bytes can hold up to 255, so the ends are clamped to the 128 bits there are. A reversed
  // range such as 90 to 60 sets no bit, and the result is then empty.
  for (int v = std::max(zone.velocityLow, 0); v <= std::min(zone.velocityHigh, 127); ++v)
    velocities.set(v);
  for (int k = std::max(zone.keyLow, 0); k <= std::min(zone.keyHigh, 127); ++k)
    result.velocities[k] = notes.velocities[k] & velocities;
  return result;
}

// The cast loses nothing for the indices written here: a cut has no more records than the font,
// whose own indices fit in 16 bits.
void put16(std::vector<uint8_t>& out, size_t at, size_t value) {
  kernel::putLittleEndian16(out.data() + at, static_cast<uint16_t>(value));
}

// 'at' and 'size' count bytes, not records. 'from' must not be 'out' itself, as insert() may move
// the storage it reads from.
void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& from, size_t at, size_t size) {
  out.insert(out.end(), from.begin() + static_cast<ptrdiff_t>(at),
             from.begin() + static_cast<ptrdiff_t>(at + size));
}

// A bag holds only where its zone's records start; the next bag tells where they end. It must
// therefore be added before the zone's own generators and modulators.
void appendBag(std::vector<uint8_t>& bags, size_t generator, size_t modulator) {
  const size_t at = bags.size();
  bags.resize(at + kBagSize);
  put16(bags, at, generator);
  put16(bags, at + 2, modulator);
}

// One level of the hydra (presets over instruments, or instruments over samples).
struct Level {
  // The level only refers to the hydra's vectors, so the hydra must outlive it.
  const std::vector<uint8_t>& headers;
  size_t headerSize;
  // Byte offset, within a header record, of the index of its first bag.
  size_t bagField;
  const std::vector<uint8_t>& bags;
  const std::vector<uint8_t>& modulators;
  const std::vector<uint8_t>& generators;
  uint16_t referring;

  // Called with header + 1 it gives the end of a header's bags; for the last real header that
  // reads the terminal record. The two functions below work the same way for bags.
  size_t firstBag(size_t header) const {
    return hydraWord(headers, header * headerSize + bagField);
  }
  size_t firstGenerator(size_t bag) const { return hydraWord(bags, bag * kBagSize); }
  size_t firstModulator(size_t bag) const { return hydraWord(bags, bag * kBagSize + 2); }
  Zone zone(size_t bag) const {
    return readZone(generators, firstGenerator(bag), firstGenerator(bag + 1), referring);
  }
};

// The kept zones of one level, written out: headers with their bags, modulators and
// generators, each reference renumbered through 'renumber'.
struct Written {
  std::vector<uint8_t> headers, bags, modulators, generators;
};

void writeHeader(const Level& level, size_t header, const std::vector<size_t>& keptBags,
                 const std::vector<uint16_t>& renumber, Written& out) {
  const size_t at = out.headers.size();
  append(out.headers, level.headers, header * level.headerSize, level.headerSize);
  // The index is the number of bags written so far, whatever it was in the font. A header with no
  // kept bags shares its index with the next one, which is how it reads as having no zones.
  put16(out.headers, at + level.bagField, out.bags.size() / kBagSize);
  for (size_t bag : keptBags) {
    appendBag(out.bags, out.generators.size() / kGeneratorSize,
              out.modulators.size() / kModulatorSize);
    const size_t modulators = level.firstModulator(bag);
    append(out.modulators, level.modulators, modulators * kModulatorSize,
           (level.firstModulator(bag + 1) - modulators) * kModulatorSize);
    const size_t generators = level.firstGenerator(bag);
    const size_t start = out.generators.size();
    append(out.generators, level.generators, generators * kGeneratorSize,
           (level.firstGenerator(bag + 1) - generators) * kGeneratorSize);
    const Zone zone = level.zone(bag);
    if (zone.reference != kNone) {
      // Moves the reference from its place in the font to its place in the copy; the 2 skips the
      // generator's id. If the zone starts at generator 30 (byte 120), its reference is at byte
      // 128 and the copy starts at byte 40, the new number goes to 40 + 128 - 120 + 2 = 50.
      put16(out.generators, start + zone.referenceAt - generators * kGeneratorSize + 2,
            renumber[zone.reference]);
    }
  }
}

// Closes a level: the terminal header (copied, with the bag count), bag, modulator and
// generator records.
void writeTerminals(const Level& level, Written& out) {
  const size_t terminal = level.headers.size() - level.headerSize;
  const size_t at = out.headers.size();
  append(out.headers, level.headers, terminal, level.headerSize);
  put16(out.headers, at + level.bagField, out.bags.size() / kBagSize);
  appendBag(out.bags, out.generators.size() / kGeneratorSize,
            out.modulators.size() / kModulatorSize);
  // The terminal modulator and generator are all zeros, as the format has them.
  out.modulators.resize(out.modulators.size() + kModulatorSize);
  out.generators.resize(out.generators.size() + kGeneratorSize);
}

// The size field leaves out the eight header bytes. No pad byte is needed, since every record size
// is even.
void appendChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data) {
  const size_t at = out.size();
  out.resize(at + 8);
  std::memcpy(out.data() + at, id, 4);
  kernel::putLittleEndian32(out.data() + at + 4, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

NoteSet& NoteSet::operator|=(const NoteSet& other) {
  for (size_t k = 0; k < velocities.size(); ++k) velocities[k] |= other.velocities[k];
  return *this;
}

bool NoteSet::empty() const {
  return std::none_of(velocities.begin(), velocities.end(),
                      [](const std::bitset<128>& v) { return v.any(); });
}

std::vector<uint8_t> cutPresetData(const SoundFontHydra& hydra, const SoundFontUse& use) {
  const Level presets{hydra.phdr, kPresetSize,         24, hydra.pbag, hydra.pmod,
                      hydra.pgen, kInstrumentGenerator};
  const Level instruments{hydra.inst, kInstrumentSize, 20, hydra.ibag, hydra.imod,
                          hydra.igen, kSampleGenerator};

  // Presets: the zones their notes reach, and the notes each instrument is then played with.
  std::vector<std::pair<size_t, std::vector<size_t>>> keptPresets;
  // For each instrument, the union of the notes that pass the preset zones naming it.
  std::vector<NoteSet> instrumentNotes(hydra.instrumentCount());
  for (size_t p = 0; p < hydra.presetCount(); ++p) {
    auto found = use.find(hydra.preset(p));
    if (found == use.end()) continue;
    std::vector<size_t> bags;
    for (size_t bag = presets.firstBag(p); bag < presets.firstBag(p + 1); ++bag) {
      const Zone zone = presets.zone(bag);
      if (zone.reference == kNone) {
        bags.push_back(bag);  // a global zone (or one FluidSynth discards)
        continue;
      }
      // With only key 60 played, a zone for keys 0 to 59 gives an empty set and is dropped.
      NoteSet reached = inside(found->second, zone);
      if (reached.empty()) continue;
      bags.push_back(bag);
      // Merging loses no precision: an instrument zone is wanted as soon as one of these notes
      // falls in it, whichever preset the note came from.
      instrumentNotes[zone.reference] |= reached;
    }
    // Added even when no zone was reached, so the preset can still be selected.
    keptPresets.emplace_back(p, std::move(bags));
  }

  // Instruments: the zones those notes reach, and the samples they play.
  std::vector<std::pair<size_t, std::vector<size_t>>> keptInstruments;
  std::vector<uint16_t> instrumentNumber(hydra.instrumentCount(), kNone);
  std::vector<bool> sampleUsed(hydra.sampleCount());
  for (size_t i = 0; i < hydra.instrumentCount(); ++i) {
    if (instrumentNotes[i].empty()) continue;  // no kept preset zone plays it
    std::vector<size_t> bags;
    for (size_t bag = instruments.firstBag(i); bag < instruments.firstBag(i + 1); ++bag) {
      const Zone zone = instruments.zone(bag);
      if (zone.reference != kNone) {
        if (inside(instrumentNotes[i], zone).empty()) continue;
        // Set only after the range test, so a sample that only unreached zones name is left out.
        sampleUsed[zone.reference] = true;
      }
      bags.push_back(bag);
    }
    // Given even if none of its sample zones was reached, because the preset zone that led here is
    // written with this number.
    instrumentNumber[i] = static_cast<uint16_t>(keptInstruments.size());
    keptInstruments.emplace_back(i, std::move(bags));
  }
  std::vector<uint16_t> sampleNumber(hydra.sampleCount(), kNone);
  std::vector<uint8_t> samples;
  for (size_t s = 0; s < hydra.sampleCount(); ++s) {
    if (!sampleUsed[s]) continue;
    // Numbers follow the font's order: if only samples 2 and 7 are used, they become 0 and 1.
    sampleNumber[s] = static_cast<uint16_t>(samples.size() / kSampleSize);
    // The header is copied as it is, since the sample data lies before the pdta list and does not
    // move.
    append(samples, hydra.shdr, s * kSampleSize, kSampleSize);
  }
  // The terminal sample record closes the chunk and gets no number.
  append(samples, hydra.shdr, hydra.shdr.size() - kSampleSize, kSampleSize);

  Written presetData, instrumentData;
  for (const auto& [p, bags] : keptPresets)
    writeHeader(presets, p, bags, instrumentNumber, presetData);
  writeTerminals(presets, presetData);
  for (const auto& [i, bags] : keptInstruments)
    writeHeader(instruments, i, bags, sampleNumber, instrumentData);
  writeTerminals(instruments, instrumentData);

  // The list type counts towards the LIST size, so it goes into the body. The nine chunks must
  // follow in this order, the one takeChunk() expects when reading.
  std::vector<uint8_t> body = {'p', 'd', 't', 'a'};
  appendChunk(body, "phdr", presetData.headers);
  appendChunk(body, "pbag", presetData.bags);
  appendChunk(body, "pmod", presetData.modulators);
  appendChunk(body, "pgen", presetData.generators);
  appendChunk(body, "inst", instrumentData.headers);
  appendChunk(body, "ibag", instrumentData.bags);
  appendChunk(body, "imod", instrumentData.modulators);
  appendChunk(body, "igen", instrumentData.generators);
  appendChunk(body, "shdr", samples);
  std::vector<uint8_t> list;
  appendChunk(list, "LIST", body);
  return list;
}

}  // namespace brisola::sequencer
