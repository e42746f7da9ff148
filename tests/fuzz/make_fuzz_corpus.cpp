// Writes the fuzz targets' seed corpus: small MIDI files that reach every part of the reader
// and the engine, command scripts that reach every verb, and a small SoundFont whose presets
// have global zones, key and velocity ranges and modulators. Run it after changing a seed and
// commit what it writes:  make_fuzz_corpus <the fuzz folder of the source tree>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/smf_builder.h"

namespace {

using namespace brisola::test;

// The tempo is in microseconds per quarter note: 60000000 / 500000 gives 120 beats a minute. Meta
// event 0x58 stores the denominator as a power of two, so 4, 2 means 4/4; 0x03 is the track name.
TrackBuilder conductor(uint32_t tempo = 500000) {
  TrackBuilder track;
  track.tempo(0, tempo).meta(0, 0x58, {4, 2, 24, 8}).meta(0, 0x03, {'S', 'e', 'e', 'd'});
  return track.endOfTrack();
}

// The first argument of each call is the delta in ticks from the event before. Note 60 sounds from
// 0 to 48, note 64 from 48 to 96, and the track ends at 106.
TrackBuilder melody(uint8_t channel = 0) {
  TrackBuilder track;
  track.controller(0, channel, 0, 0).program(0, channel, 1).noteOn(0, channel, 60, 100);
  track.noteOff(48, channel, 60).noteOn(0, channel, 64, 90).noteOff(48, channel, 64);
  return track.endOfTrack(10);
}

std::vector<std::pair<std::string, Bytes>> smfSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  seeds.push_back({"format0", buildSmf(0, 96, {melody()})});
  // Channel 9, counted from 0, is the General MIDI percussion channel.
  seeds.push_back({"format1", buildSmf(1, 96, {conductor(), melody(), melody(9)})});
  seeds.push_back({"format2", buildSmf(2, 96, {melody(), melody(3)})});
  // An SMPTE division fixes the tick length by frames: 25 frames of 40 ticks make 1000 ticks a
  // second, so the conductor's tempo event has no effect on timing.
  seeds.push_back({"smpte25", buildSmf(1, smpteDivision(25, 40), {conductor(), melody()})});
  seeds.push_back({"smpte29", buildSmf(0, smpteDivision(29, 4), {melody()})});
  seeds.push_back({"rmid", wrapRmid(buildSmf(1, 480, {conductor(), melody()}))});
  {
    TrackBuilder t;
    // At 48 ticks to the quarter, the three stretches of 24 ticks last 300, 150 and 500 ms, 950 ms
    // in all. Both notes are held across a tempo change.
    t.tempo(0, 600000).noteOn(0, 0, 60, 100).tempo(24, 300000).noteOn(0, 0, 62, 100);
    t.tempo(24, 1000000).noteOff(0, 0, 60).noteOff(24, 0, 62).endOfTrack(0);
    seeds.push_back({"tempo_changes", buildSmf(0, 48, {t})});
  }
  {
    TrackBuilder t;
    // None of the bytes passed to message has its top bit set, so the status must carry over from
    // the note-on. A note-on with velocity 0 counts as a note-off.
    t.noteOn(0, 0, 60, 100).message(10, {0, 62, 100}).message(10, {0, 60, 0});
    t.message(10, {0, 62, 0}).endOfTrack();
    seeds.push_back({"running_status", buildSmf(0, 96, {t})});
  }
  {
    TrackBuilder t;
    // The first message is complete, ending in 0xF7. The second is not; the escape packet five
    // ticks later continues it and brings the 0xF7. The last escape carries a single real-time
    // byte.
    t.sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).sysex(0, {0x41, 0x10, 0x42, 0x12});
    t.escape(5, {0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}).escape(0, {0xF8});
    t.noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack();
    seeds.push_back({"sysex_packets", buildSmf(0, 96, {t})});
  }
  {
    TrackBuilder t;
    // Controllers 101 and 100 must select the parameter before controller 6 sets it: parameter 0,0
    // is the bend range, here 12 semitones, and the bend that follows is the highest possible.
    t.controller(0, 0, 101, 0).controller(0, 0, 100, 0).controller(0, 0, 6, 12);
    t.pitchBend(0, 0, 0x3FFF).message(0, {0xD0, 40}).message(0, {0xA0, 60, 30});
    // The pedal goes down before the note, so the note-off at tick 20 leaves it sounding until the
    // pedal comes up at tick 60.
    t.controller(0, 0, 64, 127).noteOn(0, 0, 60, 100).noteOff(20, 0, 60);
    t.controller(40, 0, 64, 0).controller(0, 0, 121, 0).endOfTrack(20);
    seeds.push_back({"controllers", buildSmf(0, 96, {t})});
  }
  {
    // Mono mode and the legato pedal on a channel whose program has no instrument.
    TrackBuilder t;
    t.controller(0, 2, 0, 99).program(0, 2, 120).controller(0, 2, 126, 1);
    // Note 62 starts at tick 5 while 60 is held and ends at 10, five ticks before 60 does, so the
    // release of the newer note finds the older one still down. Channel 3 repeats the pattern with
    // the legato pedal.
    t.noteOn(0, 2, 60, 100).noteOn(5, 2, 62, 100).noteOff(5, 2, 62).noteOff(5, 2, 60);
    t.controller(0, 3, 68, 127).noteOn(0, 3, 60, 100).noteOn(5, 3, 64, 100);
    t.noteOff(5, 3, 64).noteOff(5, 3, 60).endOfTrack();
    seeds.push_back({"mono_legato", buildSmf(0, 96, {t})});
  }
  {
    TrackBuilder t;
    // Programs run from 0 to 120 and keys from 40 to 55. Only the first note-off has a delta, so
    // all sixteen notes sound together until tick 200.
    for (int i = 0; i < 16; ++i) t.program(0, i, i * 8).noteOn(0, i, 40 + i, 80);
    for (int i = 0; i < 16; ++i) t.noteOff(i == 0 ? 200 : 0, i, 40 + i);
    seeds.push_back({"all_channels", buildSmf(0, 96, {t.endOfTrack()})});
  }
  seeds.push_back({"dense", denseSong(400, 3, 4)});
  {
    TrackBuilder t;
    // 0xF4 is an undefined status byte. The last raw bytes are data with no status, and a meta
    // event before them has cancelled running status. The track is given no end-of-track event.
    t.noteOn(0, 0, 60, 100).raw({0x00, 0xF4, 0x00}).meta(10, 0x7F, {0, 0, 0x41});
    t.raw({0x00, 0x3C, 0x00});
    seeds.push_back({"damaged_track", buildSmf(1, 96, {conductor(), t}, 5)});
  }
  // Announces three tracks, and none follows.
  seeds.push_back({"header_only", header(1, 3, 96)});
  // 0x0FFFFF is 1048575 ticks, which takes three bytes as a variable-length number. At 96 ticks to
  // the quarter and the default tempo the note starts after about 91 minutes.
  seeds.push_back({"long_delta", buildSmf(0, 96, {TrackBuilder().noteOn(0x0FFFFF, 0, 60, 1)})});
  return seeds;
}

// Command scripts for the command-string target (see fuzz/mci_entry.cpp for '#' lines).
std::vector<std::pair<std::string, std::string>> mciSeeds() {
  // Trailing blanks, capitals, the empty line and the open quote are part of the input and must
  // stay as they are. 4294967296 is 2^32, one more than an unsigned 32-bit number can hold.
  return {
      {"play_status",
       "play midifile\n#advance 100\nstatus midifile position\n"
       "status midifile mode\nstop midifile \n"},
      {"pause_resume",
       "play midifile\n#advance 50\npause midifile \nstatus midifile mode\n"
       "resume midifile \n#advance 50\nstatus midifile position\n"},
      {"seek",
       "seek midifile to 500\nstatus midifile position\nseek midifile to START\n"
       "seek midifile to end\nstatus midifile position\nseek midifile to 99999999\n"},
      {"play_range",
       "play midifile from 200 to 400\n#advance 300\nstatus midifile mode\n"
       "play midifile from 0\n#advance 300\nplay midifile to 100\n"},
      {"status_items",
       "status midifile length\nstatus midifile ready\n"
       "status midifile time format\nstatus midifile media present\n"
       "set midifile time format milliseconds\n"},
      {"small_reply",
       "#reply 1\nstatus midifile length\n#reply 2\nstatus midifile mode\n"
       "#reply 0\nstatus midifile position\n"},
      {"reopen",
       "close midifile\nstatus midifile mode\nopen \"/nonexistent dir/x.mid\" type "
       "sequencer alias midifile\nopen /dev/zero type sequencer alias other\n"
       "close all\n"},
      {"bad_texts",
       "\nplay\nplay midifile from\nseek midifile to -1\nstatus midifile\n"
       "\"unterminated\nplay midifile from 4294967296\nPLAY MIDIFILE\n"
       "status midifile position extra words\n"},
      {"to_the_end",
       "seek midifile to end\nplay midifile\n#advance 200\nstatus midifile mode\n"
       "play midifile\n#advance 300\nresume midifile \nstatus midifile position\n"},
  };
}

}  // namespace

// A RIFF chunk: id, little-endian size, body.
Bytes riffChunk(const char* id, const Bytes& body) {
  // The id must have at least four characters. A body of 300 bytes gets the size bytes 2C 01 00
  // 00. No pad byte is added, so bodies need an even length, which all those built below have.
  Bytes out(id, id + 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
Bytes riffList(const char* type, const std::vector<Bytes>& chunks) {
  // The list type belongs to the body, so its four bytes count in the chunk size.
  Bytes body(type, type + 4);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return riffChunk("LIST", body);
}
void word(Bytes& out, uint32_t value, int bytes) {
  // Lowest byte first: 0x0502 written as two bytes becomes 02 05.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void name(Bytes& out, const char* text, size_t size) {
  std::string padded(text);
  // Pads with NULs or cuts, so the field always takes exactly the given size and the fixed-size
  // records stay aligned.
  padded.resize(size, '\0');
  out.insert(out.end(), padded.begin(), padded.end());
}
// The two bytes are either the ends of a range or the low and high halves of one 16-bit amount.
// Keys 0 to 59 are passed as 0, 59; instrument 1 is passed as 1, 0.
void generator(Bytes& out, uint16_t id, uint8_t low, uint8_t high) {
  word(out, id, 2);
  out.push_back(low);
  out.push_back(high);
}

// Two presets over two instruments over two samples.
Bytes soundFontSeed() {
  // A SoundFont zone is a bag entry holding the index of its first generator and first modulator,
  // and it ends where the next entry begins. The indexes below are therefore running counts:
  // adding a generator, modulator or zone means raising every later index in that table, and each
  // table needs its closing record. Within a zone the key range comes first, then the velocity
  // range, and the instrument or sample last; a first zone without that last one is global.
  constexpr uint16_t kPan = 17, kAttack = 34, kInstrument = 41, kKeys = 43, kVelocities = 44,
                     kSample = 53;
  Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  // Preset 0:0: a global zone, then low keys on instrument 0 and loud high keys on 1.
  name(phdr, "Seed Piano", 20), word(phdr, 0, 2), word(phdr, 0, 2), word(phdr, 0, 2);
  word(phdr, 0, 12);
  // Preset 0 takes bags 0 to 2. Bag 0 holds generator 0, bag 1 generators 1 and 2, bag 2
  // generators 3 to 5, so the next preset's bag starts at 6.
  word(pbag, 0, 2), word(pbag, 0, 2), generator(pgen, kPan, 10, 0);
  word(pbag, 1, 2), word(pbag, 0, 2), generator(pgen, kKeys, 0, 59);
  generator(pgen, kInstrument, 0, 0);
  // Five two-byte fields: source, destination, amount, amount source and transform. This is
  // modulator 0, and since bag 1 starts at modulator 0 and bag 2 at 1, it belongs to the low keys'
  // zone.
  word(pmod, 0x0502, 2), word(pmod, 48, 2), word(pmod, 960, 2), word(pmod, 0, 2), word(pmod, 0, 2);
  word(pbag, 3, 2), word(pbag, 1, 2), generator(pgen, kKeys, 60, 127);
  generator(pgen, kVelocities, 0, 100), generator(pgen, kInstrument, 1, 0);
  // Preset 128:0: instrument 1 alone.
  name(phdr, "Seed Kit", 20), word(phdr, 0, 2), word(phdr, 128, 2), word(phdr, 3, 2);
  word(phdr, 0, 12);
  word(pbag, 6, 2), word(pbag, 1, 2), generator(pgen, kInstrument, 1, 0);
  name(phdr, "EOP", 20), word(phdr, 0, 2), word(phdr, 0, 2), word(phdr, 4, 2), word(phdr, 0, 12);
  // The closing bag: its 7 marks the end of generator 6, the kit's only one.
  word(pbag, 7, 2), word(pbag, 1, 2);
  word(pmod, 0, 10), word(pgen, 0, 4);
  // Instrument 0: a global zone, then a sample each for low and high keys.
  name(inst, "Seed Low", 20), word(inst, 0, 2);
  // The bytes form 0xF000, or -4096 timecents: 2^(-4096/1200) is an attack of about 94 ms.
  word(ibag, 0, 2), word(ibag, 0, 2), generator(igen, kAttack, 0x00, 0xF0);
  word(ibag, 1, 2), word(ibag, 0, 2), generator(igen, kKeys, 0, 63), generator(igen, kSample, 0, 0);
  word(imod, 0x0081, 2), word(imod, 8, 2), word(imod, 100, 2), word(imod, 0, 2), word(imod, 0, 2);
  word(ibag, 3, 2), word(ibag, 1, 2), generator(igen, kKeys, 64, 127);
  generator(igen, kSample, 1, 0);
  // Instrument 1: sample 1 for every note, sample 0 for loud ones.
  name(inst, "Seed High", 20), word(inst, 3, 2);
  // Instrument 0 used bags 0 to 2 and generators 0 to 4, so this one starts at bag 3 and generator
  // 5. Its first zone has no range, so a loud note plays both samples.
  word(ibag, 5, 2), word(ibag, 1, 2), generator(igen, kSample, 1, 0);
  word(ibag, 6, 2), word(ibag, 1, 2), generator(igen, kVelocities, 64, 127);
  generator(igen, kSample, 0, 0);
  name(inst, "EOI", 20), word(inst, 5, 2);
  word(ibag, 8, 2), word(ibag, 1, 2);
  word(imod, 0, 10), word(igen, 0, 4);
  // Two samples of 21 points in a smpl chunk of 96.
  for (uint32_t start : {0u, 40u}) {
    name(shdr, start == 0 ? "Seed A" : "Seed B", 20);
    // Start, end, loop start, loop end and rate. Seed B gets 40, 60, 42, 58 and 22050; all
    // positions count points from the start of the smpl chunk, not bytes.
    word(shdr, start, 4), word(shdr, start + 20, 4), word(shdr, start + 2, 4);
    word(shdr, start + 18, 4), word(shdr, 22050, 4);
    shdr.push_back(60), shdr.push_back(0), word(shdr, 0, 2), word(shdr, 1, 2);
  }
  name(shdr, "EOS", 20), word(shdr, 0, 26);
  Bytes smpl;
  // A rising ramp that repeats every 20 points. Its peak, 19 * 1500 = 28500, stays below the
  // signed 16-bit limit of 32767.
  for (int i = 0; i < 96; ++i) word(smpl, static_cast<uint32_t>((i % 20) * 1500), 2);
  Bytes ifil, inam;
  // Major then minor number: SoundFont version 2.01.
  word(ifil, 2, 2), word(ifil, 1, 2);
  name(inam, "Seed", 6);
  Bytes body = {'s', 'f', 'b', 'k'};
  // The format fixes this order, both for the three lists and for the nine tables inside pdta.
  for (const Bytes& part :
       {riffList("INFO", {riffChunk("ifil", ifil), riffChunk("INAM", inam)}),
        riffList("sdta", {riffChunk("smpl", smpl)}),
        riffList("pdta",
                 {riffChunk("phdr", phdr), riffChunk("pbag", pbag), riffChunk("pmod", pmod),
                  riffChunk("pgen", pgen), riffChunk("inst", inst), riffChunk("ibag", ibag),
                  riffChunk("imod", imod), riffChunk("igen", igen), riffChunk("shdr", shdr)})}) {
    body.insert(body.end(), part.begin(), part.end());
  }
  return riffChunk("RIFF", body);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus <fuzz folder>\n");
    return 2;
  }
  std::string root = argv[1];
  for (const auto& [name, bytes] : smfSeeds())
    writeFile(root + "/corpus/smf/" + name + ".mid", bytes);
  for (const auto& [name, text] : mciSeeds()) {
    // The folder must already exist, since a stream creates files but not folders. Binary mode
    // keeps the line ends the same on every platform.
    std::ofstream out(root + "/corpus/mci/" + name + ".txt", std::ios::binary);
    out << text;
  }
  writeFile(root + "/corpus/soundfont/seed.sf2", soundFontSeed());
  return 0;
}
