#pragma once
// Interface of the sequencer library.
// The Standard MIDI File's structure: the header and its track chunks, and the decoding of one
// track's events into calls on a sink. Bytes are only ever read within the span given; a fault
// inside a track ends that track where the last whole event was. Any thread.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/sequencer/reader/read_result.h"
#include "platform/sequencer/reader/tempo_map.h"

namespace brisola::sequencer {

struct TrackChunk {
  std::span<const uint8_t> bytes;  // cut where the file ends
  bool cutShort = false;           // the chunk's length ran past the end of the file
};

struct SmfLayout {
  uint16_t format = 0;
  TimeBase timeBase;
  std::vector<TrackChunk> tracks;  // the MTrk chunks present, at most the header's count
};

// 'baseOffset' is where 'bytes' start in the file, for the offsets of errors.
ReadError readLayout(std::span<const uint8_t> bytes, uint64_t baseOffset, SmfLayout& layout);

struct TrackEnd {
  uint64_t tick = 0;      // the end of track, or the last whole event when it is missing
  bool damaged = false;   // stopped at a fault
  bool anyEvent = false;  // at least one whole event was read, the end of track included
};

// Sink interface (duck-typed):
//   noteOn(tick, channel, key, velocity)   velocity 1..127
//   noteOff(tick, channel, key)            also note-on with velocity 0
//   channelMessage(tick, status, data1, data2)
//   sysexBegin(tick); sysexAppend(const uint8_t*, size_t)   one joined message per begin
//   tempo(tick, microsPerQuarter)           only valid tempos (three bytes, not 0)
//   meta(tick, type, const uint8_t*, size_t)  every meta event but the end of track, tempos
//                                           too, with its data as the file holds it
//   passed(const uint8_t*)                  optional: before each event, where it starts (every
//                                           byte before it is decoded and never read again)
template <class Sink>
TrackEnd decodeTrack(std::span<const uint8_t> track, Sink& sink);

namespace detail {

// A variable-length number: at most four bytes.
inline bool readVarLen(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    if (p == end) return false;
    uint8_t byte = *p++;
    result = result << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) {
      value = result;
      return true;
    }
  }
  return false;
}

inline int dataBytesFor(uint8_t status) { return (status & 0xE0) == 0xC0 ? 1 : 2; }

template <class Sink>
inline void emitChannel(Sink& sink, uint64_t tick, uint8_t status, uint8_t d1, uint8_t d2) {
  switch (status >> 4) {
    case 0x9:
      if (d2 != 0) {
        sink.noteOn(tick, status & 0x0F, d1, d2);
        return;
      }
      [[fallthrough]];
    case 0x8:
      sink.noteOff(tick, status & 0x0F, d1);
      return;
    default:
      sink.channelMessage(tick, status, d1, d2);
  }
}

// An F7 packet outside a sysex: bytes sent as they are. A complete F0..F7 becomes a system
// exclusive message, channel messages are passed on, anything else is dropped.
template <class Sink>
void emitEscape(Sink& sink, uint64_t tick, const uint8_t* p, const uint8_t* end) {
  if (p != end && *p == 0xF0) {
    ++p;
    if (p != end && end[-1] == 0xF7) --end;
    sink.sysexBegin(tick);
    sink.sysexAppend(p, static_cast<size_t>(end - p));
    return;
  }
  uint8_t running = 0;
  while (p != end) {
    uint8_t byte = *p;
    if (byte >= 0xF8) {  // real-time bytes may stand anywhere
      ++p;
      continue;
    }
    if (byte >= 0xF0) return;
    if (byte & 0x80) {
      running = byte;
      ++p;
    } else if (!running) {
      return;
    }
    int n = dataBytesFor(running);
    if (end - p < n || (p[0] & 0x80) || (n == 2 && (p[1] & 0x80))) return;
    emitChannel(sink, tick, running, p[0], n == 2 ? p[1] : 0);
    p += n;
  }
}

}  // namespace detail

template <class Sink>
TrackEnd decodeTrack(std::span<const uint8_t> track, Sink& sink) {
  const uint8_t* p = track.data();
  const uint8_t* const end = p + track.size();
  TrackEnd result;
  uint64_t tick = 0;
  uint8_t running = 0;
  bool sysexOpen = false;  // an F0 packet without its F7, waiting for F7 continuations

  while (p != end) {
    if constexpr (requires { sink.passed(p); }) sink.passed(p);
    uint32_t delta = 0;
    if (!detail::readVarLen(p, end, delta) || p == end) {
      result.damaged = true;
      break;
    }
    const uint64_t eventTick = tick + delta;
    uint8_t byte = *p;

    if (byte < 0xF0) {
      uint8_t status = running;
      if (byte & 0x80) {
        status = byte;
        ++p;
      } else if (!status) {  // a data byte with no status before it
        result.damaged = true;
        break;
      }
      int n = detail::dataBytesFor(status);
      if (end - p < n || (p[0] & 0x80) || (n == 2 && (p[1] & 0x80))) {
        result.damaged = true;
        break;
      }
      running = status;
      sysexOpen = false;
      detail::emitChannel(sink, eventTick, status, p[0], n == 2 ? p[1] : 0);
      p += n;
      tick = eventTick;
      result.anyEvent = true;
      continue;
    }

    if (byte != 0xFF && byte != 0xF0 && byte != 0xF7) {  // undefined or unescaped system bytes
      result.damaged = true;
      break;
    }
    ++p;
    running = 0;  // running status does not survive a meta or system exclusive event
    uint8_t metaType = 0;
    if (byte == 0xFF) {
      if (p == end) {
        result.damaged = true;
        break;
      }
      metaType = *p++;
    }
    uint32_t length = 0;
    if (!detail::readVarLen(p, end, length) || length > static_cast<size_t>(end - p)) {
      result.damaged = true;
      break;
    }
    const uint8_t* data = p;
    p += length;
    tick = eventTick;
    result.anyEvent = true;

    if (byte == 0xFF) {
      sysexOpen = false;
      if (metaType == 0x2F) {
        result.tick = tick;
        return result;  // whatever follows the end of track is ignored
      }
      sink.meta(tick, metaType, data, length);
      if (metaType == 0x51 && length == 3) {
        uint32_t tempo = uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2];
        if (tempo != 0) sink.tempo(tick, tempo);
      }
      continue;
    }
    bool closed = length > 0 && data[length - 1] == 0xF7;
    size_t payload = closed ? length - 1 : length;
    if (byte == 0xF0) {
      sink.sysexBegin(tick);
      sink.sysexAppend(data, payload);
      sysexOpen = !closed;
    } else if (sysexOpen) {
      sink.sysexAppend(data, payload);
      sysexOpen = !closed;
    } else {
      detail::emitEscape(sink, tick, data, data + length);
    }
  }
  result.tick = tick;
  result.damaged = true;  // a fault, or no end of track
  return result;
}

}  // namespace brisola::sequencer
