// The loop points a song carries for its game, each convention in a small file of its own:
// markers "loopStart" and "loopEnd", controllers 116 and 117, controller 111.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sequencer/reader/song_reader.h"
#include "tests/support/smf_builder.h"

namespace brisola::sequencer {
namespace {

using test::AbsoluteTrack;
using test::Bytes;

// 96 ticks a beat at 120 beats a minute: 192 ticks are a second, 44100 frames.
constexpr uint64_t frameAt(uint32_t tick) { return uint64_t{tick} * 44100 / 192; }
// Every track in the table is built to end here: 1536 ticks, 8 s, frame 352800. A loop with no end
// of its own is expected to stop on this frame.
constexpr uint32_t kEnd = 8 * 192;

Bytes text(const std::string& word) { return Bytes(word.begin(), word.end()); }

TEST(LoopPoints, EachConventionIsFoundWhereItStands) {
  constexpr uint8_t kMarker = 0x06, kText = 0x01;
  struct Row {
    const char* name;
    std::vector<AbsoluteTrack> tracks;  // a note each, 0 to 192, then what the row adds
    // Without a value the row expects a song with no loop points at all. The ticks become frames
    // only in the checks below.
    std::optional<std::pair<uint32_t, uint32_t>> loop;  // in ticks
  };
  // The callback must take the track by reference, since whatever it added to a copy would be
  // lost.
  const auto with = [](auto add) {
    AbsoluteTrack track;
    track.note(0, 192, 0, 60, 100);
    add(track);
    return track;
  };
  const Row rows[] = {
      {"none", {with([](AbsoluteTrack&) {})}, std::nullopt},
      {"markers",
       {with([&](AbsoluteTrack& t) {
         t.meta(384, kMarker, text("loopStart")).meta(1152, kMarker, text("loopEnd"));
       })},
       std::pair{384u, 1152u}},
      {"markers in another case, with blanks, in a later track",
       {with([](AbsoluteTrack&) {}), with([&](AbsoluteTrack& t) {
          // The first track has no marker, so the search has to go on past it. The pair lies at
          // frames 22050 and 220500.
          t.meta(96, kMarker, text(" LOOPSTART ")).meta(960, kMarker, text("loopend"));
        })},
       std::pair{96u, 960u}},
      {"a loopStart marker alone: to the song's end",
       {with([&](AbsoluteTrack& t) { t.meta(576, kMarker, text("loopStart")); })},
       std::pair{576u, kEnd}},
      {"the words in a text event are no marker",
       {with([&](AbsoluteTrack& t) { t.meta(384, kText, text("loopStart")); })},
       std::nullopt},
      {"a marker of other words",
       {with([&](AbsoluteTrack& t) { t.meta(384, kMarker, text("loopStart here")); })},
       std::nullopt},
      {"controllers 116 and 117",
       {with([](AbsoluteTrack& t) { t.controller(192, 3, 116, 0).controller(1344, 3, 117, 127); })},
       std::pair{192u, 1344u}},
      {"controller 111: to the song's end",
       {with([](AbsoluteTrack& t) { t.controller(768, 0, 111, 0); })},
       std::pair{768u, kEnd}},
      {"the first controller 111 of any track",
       {with([](AbsoluteTrack& t) { t.controller(768, 0, 111, 0); }),
        with([](AbsoluteTrack& t) { t.controller(480, 9, 111, 0); })},
       std::pair{480u, kEnd}},
      {"markers before controllers",
       {with([&](AbsoluteTrack& t) {
         // The controllers stand at tick 192, ahead of the first marker at 384, and are added
         // first. A choice by position would start the loop at 192; the rank of the convention
         // decides instead.
         t.controller(192, 0, 111, 0).controller(192, 0, 116, 0).controller(960, 0, 117, 0);
         t.meta(384, kMarker, text("loopStart")).meta(768, kMarker, text("loopEnd"));
       })},
       std::pair{384u, 768u}},
      {"116 and 117 before 111",
       {with([](AbsoluteTrack& t) {
         t.controller(192, 0, 111, 0).controller(288, 0, 116, 0).controller(960, 0, 117, 0);
       })},
       std::pair{288u, 960u}},
      {"an end before its start: the next convention",
       {with([&](AbsoluteTrack& t) {
         // The markers are given up as a pair: they are not swapped, and the start at 960 is not
         // kept with the song's end as its partner. Controller 111 at 672 then gives frame 154350.
         t.meta(960, kMarker, text("loopStart")).meta(384, kMarker, text("loopEnd"));
         t.controller(672, 0, 111, 0);
       })},
       std::pair{672u, kEnd}},
      {"an end alone is none",
       {with([&](AbsoluteTrack& t) {
         t.meta(960, kMarker, text("loopEnd")).controller(192, 0, 117, 0);
       })},
       std::nullopt},
      {"controller 111 at the very end is none",
       {with([](AbsoluteTrack& t) { t.controller(kEnd, 0, 111, 0); })},
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<test::TrackBuilder> built;
    for (const AbsoluteTrack& track : row.tracks) built.push_back(track.build(kEnd));
    // No row sets a tempo, so the default of 500000 microseconds a beat applies. The results of
    // frameAt hold only for that tempo and this division.
    const ReadResult read = readSong(test::buildSmf(1, 96, built));
    ASSERT_TRUE(read.song) << read.error.message;
    const std::optional<LoopPoints> points = read.song->loopPoints();
    ASSERT_EQ(points.has_value(), row.loop.has_value());
    if (!points) continue;
    // The rows' ticks are multiples of 96, which is half a second or 22050 frames, so frameAt
    // divides without a remainder and the comparison can be exact.
    EXPECT_EQ(points->startFrame, frameAt(row.loop->first));
    EXPECT_EQ(points->endFrame, frameAt(row.loop->second));
  }
}

TEST(LoopPoints, AFormat2SongFindsThemInItsOwnTime) {
  // Two tracks played one after the other: the second's marker is a second after its start,
  // which is the first's end, 2 s in.
  AbsoluteTrack first, second;
  first.note(0, 192, 0, 60, 100);
  second.note(0, 192, 0, 64, 100).meta(192, 0x06, text("loopStart"));
  // The first track's note stops at 192 but the track ends at 384. The second track is placed by
  // that end, not by the last note.
  const ReadResult read = readSong(test::buildSmf(2, 96, {first.build(384), second.build(576)}));
  ASSERT_TRUE(read.song);
  ASSERT_TRUE(read.song->loopPoints());
  // Tick 576 is frame 132300. A marker taken in its own track's time alone would give 44100.
  EXPECT_EQ(read.song->loopPoints()->startFrame, frameAt(384 + 192));
  EXPECT_EQ(read.song->loopPoints()->endFrame, read.song->lengthFrames());
}

}  // namespace
}  // namespace brisola::sequencer
