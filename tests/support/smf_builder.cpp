/*
 * Turns musical events into the bytes of a Standard MIDI File. TrackBuilder encodes each event at
 * once, as a delta time and its bytes, while AbsoluteTrack only collects events with their ticks
 * until build() sorts them and feeds them to a TrackBuilder. buildSmf then puts the header in
 * front of the finished track chunks, and wrapRmid can enclose the result. denseSong goes round
 * the builders and writes into one buffer, with running status to keep its notes small. Values are
 * mostly encoded without range checks, which leaves tests free to make malformed files.
 */
#include "tests/support/smf_builder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace brisola::test {

// Collects seven bits at a time from the low end, then writes the groups in reverse, with the high
// bit set on all but the last. 480 gives 0x83 0x60. Zero still gives one byte because the loop
// tests at its end, and five groups are enough for any 32-bit value.
void appendVarLen(Bytes& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value);
  while (n > 1) out.push_back(groups[--n] | 0x80);
  out.push_back(groups[0]);
}

void appendBe16(Bytes& out, uint16_t value) {
  out.push_back(value >> 8);
  out.push_back(value & 0xFF);
}

void appendBe32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xFF);
}

void appendLe32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back((value >> shift) & 0xFF);
}

// Exactly four characters of the id are read, so it must have at least that many.
Bytes chunk(const char* id, const Bytes& body) {
  Bytes out(id, id + 4);
  appendBe32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TrackBuilder& TrackBuilder::event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
  appendVarLen(bytes_, delta);
  bytes_.insert(bytes_.end(), bytes);
  return *this;
}

TrackBuilder& TrackBuilder::noteOn(uint32_t delta, uint8_t channel, uint8_t key, uint8_t velocity) {
  return event(delta, {static_cast<uint8_t>(0x90 | channel), key, velocity});
}

TrackBuilder& TrackBuilder::noteOff(uint32_t delta, uint8_t channel, uint8_t key,
                                    uint8_t velocity) {
  return event(delta, {static_cast<uint8_t>(0x80 | channel), key, velocity});
}

TrackBuilder& TrackBuilder::controller(uint32_t delta, uint8_t channel, uint8_t number,
                                       uint8_t value) {
  return event(delta, {static_cast<uint8_t>(0xB0 | channel), number, value});
}

TrackBuilder& TrackBuilder::program(uint32_t delta, uint8_t channel, uint8_t program) {
  return event(delta, {static_cast<uint8_t>(0xC0 | channel), program});
}

// The 14-bit value goes out low seven bits first: the centre, 8192, becomes 0x00 0x40. Keep it at
// 16383 or below, since a larger one sets the high bit of the second data byte, which marks a
// status byte.
TrackBuilder& TrackBuilder::pitchBend(uint32_t delta, uint8_t channel, uint16_t value) {
  return event(delta, {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(value & 0x7F),
                       static_cast<uint8_t>(value >> 7)});
}

// A leading 0 is a marker and is not written: {0, 60, 100} adds the delta, 60 and 100. It needs an
// earlier channel message in the track to take its status from, with no meta or sysex event
// between them, as those end running status.
TrackBuilder& TrackBuilder::message(uint32_t delta, std::initializer_list<uint8_t> bytes) {
  if (bytes.size() == 0 || *bytes.begin() != 0) return event(delta, bytes);
  appendVarLen(bytes_, delta);  // status 0: the data bytes alone, under the running status
  bytes_.insert(bytes_.end(), bytes.begin() + 1, bytes.end());
  return *this;
}

// The tempo is three bytes, high byte first, so 600000 becomes 09 27 C0. Bits above the 24th are
// dropped.
TrackBuilder& TrackBuilder::tempo(uint32_t delta, uint32_t micros) {
  return meta(delta, 0x51,
              {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
               static_cast<uint8_t>(micros)});
}

TrackBuilder& TrackBuilder::meta(uint32_t delta, uint8_t type, const Bytes& data) {
  event(delta, {0xFF, type});
  appendVarLen(bytes_, static_cast<uint32_t>(data.size()));
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

TrackBuilder& TrackBuilder::sysex(uint32_t delta, const Bytes& data) {
  event(delta, {0xF0});
  appendVarLen(bytes_, static_cast<uint32_t>(data.size()));
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

TrackBuilder& TrackBuilder::escape(uint32_t delta, const Bytes& data) {
  event(delta, {0xF7});
  appendVarLen(bytes_, static_cast<uint32_t>(data.size()));
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

// Nothing adds this event to a TrackBuilder on its own, so a track without an end can be made by
// leaving the call out. AbsoluteTrack::build does call it.
TrackBuilder& TrackBuilder::endOfTrack(uint32_t delta) { return meta(delta, 0x2F, {}); }

TrackBuilder& TrackBuilder::raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes TrackBuilder::chunk() const { return test::chunk("MTrk", bytes_); }

AbsoluteTrack& AbsoluteTrack::add(Event event) {
  events_.push_back(std::move(event));
  return *this;
}

// The two ranks let a key be repeated with no gap: where one note ends on the tick the next
// begins, the release is written first and does not cut the new note. The length must be at least
// 1, or a note's own release would sort before its start.
AbsoluteTrack& AbsoluteTrack::note(uint32_t start, uint32_t length, uint8_t channel, uint8_t key,
                                   uint8_t velocity) {
  add({start + length, 0, Kind::Message, 0, 0, {uint8_t(0x80 | channel), key, 0}});
  return add({start, 2, Kind::Message, 0, 0, {uint8_t(0x90 | channel), key, velocity}});
}

AbsoluteTrack& AbsoluteTrack::controller(uint32_t tick, uint8_t channel, uint8_t number,
                                         uint8_t value) {
  return add({tick, 1, Kind::Message, 0, 0, {uint8_t(0xB0 | channel), number, value}});
}

AbsoluteTrack& AbsoluteTrack::program(uint32_t tick, uint8_t channel, uint8_t program) {
  return add({tick, 1, Kind::Message, 0, 0, {uint8_t(0xC0 | channel), program}});
}

AbsoluteTrack& AbsoluteTrack::pitchBend(uint32_t tick, uint8_t channel, uint16_t value) {
  return add({tick,
              1,
              Kind::Message,
              0,
              0,
              {uint8_t(0xE0 | channel), uint8_t(value & 0x7F), uint8_t(value >> 7)}});
}

AbsoluteTrack& AbsoluteTrack::tempo(uint32_t tick, uint32_t microsPerQuarter) {
  return add({tick, 1, Kind::Tempo, 0, microsPerQuarter, {}});
}

AbsoluteTrack& AbsoluteTrack::meta(uint32_t tick, uint8_t type, const Bytes& data) {
  return add({tick, 1, Kind::Meta, type, 0, data});
}

// Sorts a copy, so the collected events stay as they were and build() can be called again. The
// sort has to be stable, because equal ranks on one tick rely on the order of adding, such as a
// bank select before its program change.
TrackBuilder AbsoluteTrack::build(uint32_t endTick) const {
  std::vector<Event> events = events_;
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.rank < b.rank;
  });
  TrackBuilder track;
  uint32_t now = 0;
  for (const Event& e : events) {
    // The events are in tick order by now, so this unsigned subtraction cannot wrap.
    const uint32_t delta = e.tick - now;
    now = e.tick;
    if (e.kind == Kind::Tempo)
      track.tempo(delta, e.micros);
    else if (e.kind == Kind::Meta)
      track.meta(delta, e.type, e.bytes);
    else if (e.bytes.size() == 2)
      track.message(delta, {e.bytes[0], e.bytes[1]});
    else
      track.message(delta, {e.bytes[0], e.bytes[1], e.bytes[2]});
  }
  // An end before the last event is moved to that event: with endTick 1000 and the last event at
  // 1200 the delta is 0 instead of a wrapped, huge number.
  return track.endOfTrack(std::max(endTick, now) - now);
}

// The length field is written as given, whatever the body holds. A length of 4 leaves out the
// division and 8 adds two zero bytes, while one above 4096 is only claimed, over a body of 6
// bytes.
Bytes header(uint16_t format, uint16_t trackCount, uint16_t division, uint32_t length) {
  Bytes body;
  appendBe16(body, format);
  appendBe16(body, trackCount);
  appendBe16(body, division);
  // Short lengths cut the body; long ones are padded only when small enough to be real.
  if (length < 6) body.resize(length);
  if (length > 6 && length <= 4096) body.resize(length, 0);
  Bytes out{'M', 'T', 'h', 'd'};
  appendBe32(out, length);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// declaredTracks changes only the count in the header; the tracks given are all written, so the
// two can be made to disagree.
Bytes buildSmf(uint16_t format, uint16_t division, const std::vector<TrackBuilder>& tracks,
               std::optional<uint16_t> declaredTracks) {
  Bytes out =
      header(format, declaredTracks.value_or(static_cast<uint16_t>(tracks.size())), division);
  for (const TrackBuilder& track : tracks) {
    Bytes c = track.chunk();
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

// The frame rate is stored negated in the high byte, which sets the top bit and so tells SMPTE
// time from ticks per beat. 25 frames of 40 ticks give 0xE728.
uint16_t smpteDivision(int framesPerSecond, uint8_t ticksPerFrame) {
  return static_cast<uint16_t>(static_cast<uint8_t>(-framesPerSecond) << 8 | ticksPerFrame);
}

// RIFF sizes are little-endian, unlike those in the song inside. The pad byte after an odd song
// counts in the outer size but not in the data size: a song of 101 bytes has data size 101 and
// RIFF size 114.
Bytes wrapRmid(const Bytes& smf) {
  Bytes body{'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
  appendLe32(body, static_cast<uint32_t>(smf.size()));
  body.insert(body.end(), smf.begin(), smf.end());
  if (smf.size() & 1) body.push_back(0);
  Bytes out{'R', 'I', 'F', 'F'};
  appendLe32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// tracks and chord are divisors and must not be 0. Both divisions round down, so the song can be
// shorter than asked: 1000 notes in 3 tracks with chords of 8 give 41 chords a track, 984 notes.
Bytes denseSong(uint64_t notes, uint32_t tracks, uint32_t chord) {
  Bytes out = header(1, static_cast<uint16_t>(tracks), 960);
  out.reserve(out.size() + notes * 6 + tracks * 64 + notes / chord / 1000 * 8);
  const uint64_t chordsPerTrack = notes / tracks / chord;
  for (uint32_t t = 0; t < tracks; ++t) {
    const uint8_t status = static_cast<uint8_t>(0x90 | (t % 16));
    // The track's length is unknown until its events are written, so its place is remembered and
    // filled in after the loop. An index stays valid if the buffer moves.
    const size_t lengthAt = out.size() + 4;
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    const size_t bodyStart = out.size();
    bool statusSent = false;
    // The delta is pushed as a single byte, so it must stay below 128. The status goes out only
    // when statusSent is false, which leaves three bytes for each later event.
    auto event = [&](uint8_t delta, uint8_t key, uint8_t velocity) {
      out.push_back(delta);
      if (!statusSent) out.push_back(status);
      statusSent = true;
      out.push_back(key);
      out.push_back(velocity);
    };
    // Runs one step more than there are chords: step 0 has nothing to release, and the last step
    // only releases the final chord.
    for (uint64_t step = 0; step <= chordsPerTrack; ++step) {
      // The first event written in a step carries the 10 ticks and sets delta to 0, so the rest of
      // the step falls on the same tick. A tempo change, when due, takes them instead of a note.
      uint8_t delta = step ? 10 : 0;
      if (t == 0 && step % 1000 == 999) {  // tempo meta: running status starts again after it
        uint32_t tempo = 400000 + static_cast<uint32_t>(step % 7) * 50000;
        out.insert(out.end(), {delta, 0xFF, 0x51, 3, static_cast<uint8_t>(tempo >> 16),
                               static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)});
        statusSent = false;
        delta = 0;
      }
      for (uint32_t j = 0; j < chord && step; ++j) {  // release the chord before
        // Must be the key formula of the loop below with step - 1, or notes would be left
        // sounding. Stepping by 3 modulo 128 repeats a key only after 128 notes, so a chord up to
        // that size has distinct keys.
        event(delta, static_cast<uint8_t>(((step - 1) * 5 + j * 3 + t) % 128), 0);
        delta = 0;
      }
      for (uint32_t j = 0; j < chord && step < chordsPerTrack; ++j) {
        event(delta, static_cast<uint8_t>((step * 5 + j * 3 + t) % 128),
              static_cast<uint8_t>(40 + (step + j) % 80));
        delta = 0;
      }
    }
    out.insert(out.end(), {0, 0xFF, 0x2F, 0});
    uint32_t length = static_cast<uint32_t>(out.size() - bodyStart);
    for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  }
  return out;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  // fwrite may not be given the null data of an empty vector.
  size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
  // write. The file is closed before the check, so a short write does not leak it.
  bool closed = std::fclose(file) == 0;
  if (written != bytes.size() || !closed) throw std::runtime_error("cannot write " + path);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace brisola::test
