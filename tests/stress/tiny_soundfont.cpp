/*
 * Assembles a SoundFont 2 image from the inside out: little-endian writers fill the record tables,
 * riffChunk and list wrap them with their sizes, and tinySoundFont joins three lists under one
 * RIFF header. The tables point into each other by index, so adding a record to one means
 * correcting the indices and terminal records that refer to it.
 */
#include "tests/stress/tiny_soundfont.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

namespace brisola::test {
namespace {

using Bytes = std::vector<uint8_t>;

void le16(Bytes& out, uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}
void le32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back((value >> shift) & 0xFF);
}
// Copies at most 19 characters into a zeroed field, so the name always ends in a NUL and takes
// exactly 20 bytes.
void name20(Bytes& out, const char* name) {
  char field[20] = {};
  std::strncpy(field, name, sizeof field - 1);
  out.insert(out.end(), field, field + sizeof field);
}
// The size field counts neither the 8-byte header nor the pad byte: a 5-byte body is written with
// size 5 and takes 14 bytes.
Bytes riffChunk(const char* id, const Bytes& body) {
  Bytes out(id, id + 4);
  le32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() & 1) out.push_back(0);
  return out;
}
Bytes list(const char* type, std::initializer_list<Bytes> chunks) {
  Bytes body(type, type + 4);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return riffChunk("LIST", body);
}
Bytes generators(std::initializer_list<std::pair<uint16_t, uint16_t>> gens) {
  Bytes out;
  for (auto [oper, amount] : gens) {
    le16(out, oper);
    le16(out, amount);
  }
  return out;
}
// A zone's generators run up to the index in the next record: bags(2) gives the zone generators 0
// and 1 and leaves the closing {0, 0} outside it.
Bytes bags(uint16_t gens) {  // one zone and the terminal record
  Bytes out;
  le16(out, 0);
  le16(out, 0);
  le16(out, gens);
  le16(out, 0);
  return out;
}

}  // namespace

std::vector<uint8_t> tinySoundFont(uint16_t sample) {
  constexpr uint32_t kSamples = 2205;  // 50 ms of a 441 Hz tone, looped
  Bytes samples;
  // The wave repeats every 100 samples, and 44100 / 100 gives the 441 Hz.
  for (uint32_t i = 0; i < kSamples; ++i)
    le16(samples, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI / 100))));
  for (int i = 0; i < 46; ++i) le16(samples, 0);  // the zero padding every sample needs

  Bytes version;
  le16(version, 2);
  le16(version, 1);
  Bytes info = list("INFO", {riffChunk("ifil", version),
                             riffChunk("isng", Bytes{'E', 'M', 'U', '8', '0', '0', '0', 0}),
                             riffChunk("INAM", Bytes{'t', 'i', 'n', 'y', 0, 0})});
  Bytes sdta = list("sdta", {riffChunk("smpl", samples)});

  Bytes phdr;
  // The second record only closes the table: its first bag, 1, ends the range of the real preset,
  // which owns bag 0.
  for (int i = 0; i < 2; ++i) {
    name20(phdr, i == 0 ? "Tone" : "EOP");
    le16(phdr, 0);  // program
    le16(phdr, 0);  // bank
    le16(phdr, i);  // first bag
    le32(phdr, 0);  // library, genre, morphology
    le32(phdr, 0);
    le32(phdr, 0);
  }
  Bytes inst;
  for (int i = 0; i < 2; ++i) {
    name20(inst, i == 0 ? "Tone" : "EOI");
    le16(inst, i);
  }
  Bytes shdr;
  for (int i = 0; i < 2; ++i) {
    name20(shdr, i == 0 ? "Tone" : "EOS");
    le32(shdr, i == 0 ? 0 : 0);
    le32(shdr, i == 0 ? kSamples : 0);
    // The loop spans 2000 samples, exactly 20 periods, so the jump back is seamless.
    le32(shdr, i == 0 ? 100 : 0);   // loop start
    le32(shdr, i == 0 ? 2100 : 0);  // loop end
    le32(shdr, i == 0 ? 44100 : 0);
    shdr.push_back(i == 0 ? 69 : 0);  // original key
    shdr.push_back(0);                // correction
    le16(shdr, 0);                    // link
    le16(shdr, i == 0 ? 1 : 0);       // mono sample
  }
  Bytes terminalModulator(10, 0);
  Bytes pdta = list(
      "pdta",
      {riffChunk("phdr", phdr), riffChunk("pbag", bags(1)), riffChunk("pmod", terminalModulator),
       riffChunk("pgen", generators({{41, 0}, {0, 0}})),  // instrument 0
       riffChunk("inst", inst), riffChunk("ibag", bags(2)), riffChunk("imod", terminalModulator),
       // loop continuously, then the sample (always last)
       riffChunk("igen", generators({{54, 1}, {53, sample}, {0, 0}})), riffChunk("shdr", shdr)});

  Bytes body{'s', 'f', 'b', 'k'};
  for (const Bytes* part : {&info, &sdta, &pdta})
    body.insert(body.end(), part->begin(), part->end());
  Bytes file{'R', 'I', 'F', 'F'};
  // Counts the form type and the three lists, but not these first 8 bytes.
  le32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

}  // namespace brisola::test
