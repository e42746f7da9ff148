#pragma once
// Builds Standard MIDI File bytes for tests and benchmarks: tracks of timed events, the
// header, the RIFF RMID wrapper, and raw bytes anywhere for damaged files. Any thread.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace brisola::test {

using Bytes = std::vector<uint8_t>;

void appendVarLen(Bytes& out, uint32_t value);
void appendBe16(Bytes& out, uint16_t value);
void appendBe32(Bytes& out, uint32_t value);
void appendLe32(Bytes& out, uint32_t value);
// A chunk: four-letter id, big-endian length, body.
Bytes chunk(const char* id, const Bytes& body);

// The events of one track. Each event takes the delta time since the one before.
class TrackBuilder {
 public:
  TrackBuilder& noteOn(uint32_t delta, uint8_t channel, uint8_t key, uint8_t velocity);
  TrackBuilder& noteOff(uint32_t delta, uint8_t channel, uint8_t key, uint8_t velocity = 0);
  TrackBuilder& controller(uint32_t delta, uint8_t channel, uint8_t number, uint8_t value);
  TrackBuilder& program(uint32_t delta, uint8_t channel, uint8_t program);
  TrackBuilder& pitchBend(uint32_t delta, uint8_t channel, uint16_t value);
  // A channel message with explicit bytes; with 'status' 0 the running status is used.
  TrackBuilder& message(uint32_t delta, std::initializer_list<uint8_t> bytes);
  TrackBuilder& tempo(uint32_t delta, uint32_t microsPerQuarter);
  TrackBuilder& meta(uint32_t delta, uint8_t type, const Bytes& data);
  // F0 <length> data; 'data' should end with F7 for a complete message.
  TrackBuilder& sysex(uint32_t delta, const Bytes& data);
  // F7 <length> data: a continuation packet or an escape.
  TrackBuilder& escape(uint32_t delta, const Bytes& data);
  TrackBuilder& endOfTrack(uint32_t delta = 0);
  // Bytes exactly as given (no delta).
  TrackBuilder& raw(const Bytes& bytes);

  const Bytes& bytes() const { return bytes_; }
  Bytes chunk() const;

 private:
  TrackBuilder& event(uint32_t delta, std::initializer_list<uint8_t> bytes);
  Bytes bytes_;
};

// Events at absolute ticks, written out as a track of deltas. On one tick note-offs come
// first and note-ons last; everything else (controllers, programs, tempos, meta events) keeps
// the order it was added in between them.
class AbsoluteTrack {
 public:
  AbsoluteTrack& note(uint32_t start, uint32_t length, uint8_t channel, uint8_t key,
                      uint8_t velocity);
  AbsoluteTrack& controller(uint32_t tick, uint8_t channel, uint8_t number, uint8_t value);
  AbsoluteTrack& program(uint32_t tick, uint8_t channel, uint8_t program);
  AbsoluteTrack& pitchBend(uint32_t tick, uint8_t channel, uint16_t value);
  AbsoluteTrack& tempo(uint32_t tick, uint32_t microsPerQuarter);
  AbsoluteTrack& meta(uint32_t tick, uint8_t type, const Bytes& data);
  // The track, its end of track at 'endTick' or at its last event if that comes later.
  TrackBuilder build(uint32_t endTick) const;

 private:
  enum class Kind { Message, Tempo, Meta };
  struct Event {
    uint32_t tick;
    int rank;  // on one tick: 0 note-off, 1 the rest, 2 note-on
    Kind kind;
    uint8_t type;     // Meta
    uint32_t micros;  // Tempo
    Bytes bytes;      // a Message's bytes, a Meta's data
  };
  AbsoluteTrack& add(Event event);
  std::vector<Event> events_;
};

// MThd with format, track count (by default the number of tracks given) and division.
Bytes header(uint16_t format, uint16_t trackCount, uint16_t division, uint32_t length = 6);
Bytes buildSmf(uint16_t format, uint16_t division, const std::vector<TrackBuilder>& tracks,
               std::optional<uint16_t> declaredTracks = {});
// SMPTE division: 'framesPerSecond' 24, 25, 29 or 30 (any value for damaged files).
uint16_t smpteDivision(int framesPerSecond, uint8_t ticksPerFrame);
// RIFF RMID around an SMF.
Bytes wrapRmid(const Bytes& smf);

// A dense "black MIDI" song of about 'notes' notes (6 bytes each, running status, note-offs as
// note-ons of velocity 0) in 'tracks' tracks of format 1, 960 ticks a beat: chords of 'chord'
// notes every 10 ticks, each released as the next sounds, and a tempo change every 1000 chords.
Bytes denseSong(uint64_t notes, uint32_t tracks, uint32_t chord = 8);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace brisola::test
