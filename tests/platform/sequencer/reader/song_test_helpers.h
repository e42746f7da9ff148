/*
 * Turns built MIDI bytes into a song and a song into a flat list of timed messages, which tests
 * can then sort into note-ons and note-offs.
 */
#pragma once
// Shared by the reader's tests: reading built bytes and draining a cursor.

#include <gtest/gtest.h>

#include <vector>

#include "platform/sequencer/reader/song_reader.h"
#include "platform/sequencer/reader/song_store.h"
#include "tests/support/smf_builder.h"

namespace brisola::sequencer {

inline std::shared_ptr<const Song> readOk(const test::Bytes& bytes) {
  ReadResult result = readSong(bytes);
  EXPECT_EQ(result.error.category, ReadErrorCategory::None) << result.error.message;
  return result.song;
}

// The reference cast throws std::bad_cast if the song is not a SongStore.
inline const SongStore& store(const Song& song) { return dynamic_cast<const SongStore&>(song); }

// Stops at 'limit' messages, so a cursor that never ends cannot loop forever.
inline std::vector<TimedMessage> drain(Song::Cursor& cursor, size_t limit = 10'000'000) {
  std::vector<TimedMessage> out;
  uint64_t frame = 0;
  while (out.size() < limit && cursor.peek(frame)) {
    TimedMessage message = cursor.next();
    EXPECT_EQ(message.frame, frame);
    out.push_back(message);
  }
  return out;
}

inline std::vector<TimedMessage> drain(const Song& song) {
  auto cursor = song.makeCursor();
  return drain(*cursor);
}

inline bool isNoteOn(const MidiMessage& m) { return (m.status & 0xF0) == 0x90 && m.data2 != 0; }
// A 0x90 status with velocity 0 is a release: 0x93, 60, 0 counts as a note-off on any channel.
inline bool isNoteOff(const MidiMessage& m) {
  return (m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0x90 && m.data2 == 0);
}

}  // namespace brisola::sequencer
