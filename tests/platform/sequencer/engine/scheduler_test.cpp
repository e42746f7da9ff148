#include "platform/sequencer/engine/scheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/sequencer/reader/song_reader.h"
#include "tests/platform/sequencer/test_audio.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/smf_builder.h"

namespace brisola::sequencer {
namespace {

using test::kSmallSoundFont;
using testing::detectOnsets;
using testing::peak;
using testing::renderMono;
using testing::TestSong;

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(synth.loadSoundFont(kSmallSoundFont, error)) << error;
  }
  Synth synth;
  Scheduler scheduler{synth};
};

TEST_F(SchedulerTest, TheClockCountsExactlyTheFramesRenderedInAnyBlockSize) {
  scheduler.load(TestSong().at(100, 0x90, 60, 100).length(44100).done());
  scheduler.play();
  // The clock starts on the synth's first block boundary, here frame 0 of the output.
  const std::vector<size_t> sizes = {1, 7, 63, 64, 65, 127, 1000, 3, 4410};
  uint64_t expected = 0;
  for (size_t turn = 0; expected < 40000; ++turn) {
    const size_t n = sizes[turn % sizes.size()];
    scheduler.advance(n);
    expected += n;
    ASSERT_EQ(scheduler.frame(), expected);
    ASSERT_EQ(scheduler.mode(), Mode::Playing);
  }
  scheduler.advance(10000);
  EXPECT_EQ(scheduler.frame(), 44100u);
  EXPECT_EQ(scheduler.mode(), Mode::Stopped);
  EXPECT_EQ(scheduler.positionMs(), 1000u);
  scheduler.advance(999);  // stopped: the clock stands
  EXPECT_EQ(scheduler.frame(), 44100u);
}

TEST_F(SchedulerTest, PlayingStartsOnTheNextBlockBoundary) {
  scheduler.load(TestSong().length(44100).done());
  scheduler.play();
  scheduler.advance(20);  // the synth's block is 20 frames in
  EXPECT_EQ(scheduler.frame(), 20u);
  scheduler.pause();  // nothing sounded, so nothing is rendered away
  scheduler.play();
  scheduler.advance(44);  // the rest of that block: the clock has not started
  EXPECT_EQ(scheduler.frame(), 20u);
  scheduler.advance(5);
  EXPECT_EQ(scheduler.frame(), 25u);
}

TEST_F(SchedulerTest, MidiTuningMessagesAreLeftOutSinceTheSynthWouldAllocateForThem) {
  // Single-note tuning change, real time, to all devices: tuning program 0, key 60 retuned.
  const uint8_t tuning[] = {0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 60, 61, 0x00, 0x00};
  MidiMessage message;
  message.status = 0xF0;
  message.sysex = tuning;
  message.sysexLength = sizeof tuning;
  synth.send(message);
  int bank = -1, program = -1;
  fluid_synth_tuning_iteration_start(synth.fluid());
  EXPECT_EQ(fluid_synth_tuning_iteration_next(synth.fluid(), &bank, &program), 0)
      << "a tuning was made: bank " << bank << " program " << program;
}

// Random messages on a few shared ticks in four tracks, read from the file and played in odd
// blocks. Each message carries its track (its channel, or a sysex byte) and its place in the
// track (a value byte; a note-off, its note-on's key), so the order reaching the synth is
// checked as a property: ticks never go back; on one tick ranks never go down; within a rank
// the file's order, across tracks the track order; note-offs in the order their notes began.
TEST_F(SchedulerTest, MessagesOnOneTickReachTheSynthByRankThenInFileOrder) {
  constexpr int kTracks = 4, kTicks = 4, kTickStep = 4;
  struct Written {
    int tick;
    FrameRank rank;
    int releasedAt = -1;  // note-ons: the tick of the note-off
  };
  std::mt19937 random(2024);
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    std::vector<test::TrackBuilder> tracks(kTracks);
    std::vector<std::vector<Written>> written(kTracks);  // by place in the track
    size_t messages = 0;
    for (int t = 0; t < kTracks; ++t) {
      const auto channel = static_cast<uint8_t>(t);
      test::TrackBuilder& track = tracks[t];
      std::vector<uint8_t> sounding;  // struck on an earlier tick, not yet released
      int tick = 0, lastTick = 0;
      for (; tick < kTicks * kTickStep; tick += kTickStep) {
        std::vector<uint8_t> struck;
        for (int n = 0, count = 2 + int(random() % 10); n < count; ++n, ++messages) {
          const uint32_t dt = static_cast<uint32_t>(tick - lastTick);
          lastTick = tick;
          const auto place = static_cast<uint8_t>(written[t].size());
          const auto rank = static_cast<FrameRank>(random() % 6);
          if (rank == FrameRank::NoteOff && !sounding.empty()) {
            const size_t which = random() % sounding.size();
            track.noteOff(dt, channel, sounding[which]);
            written[t][sounding[which]].releasedAt = tick;
            sounding.erase(sounding.begin() + static_cast<long>(which));
            continue;
          }
          switch (rank) {
            case FrameRank::SystemExclusive:
              track.sysex(dt, {0x7D, channel, place, 0xF7});
              break;
            case FrameRank::BankSelect:
              track.controller(dt, channel, random() % 2 ? 0 : 32, place);
              break;
            case FrameRank::Program:
              track.program(dt, channel, place);
              break;
            case FrameRank::NoteOn:
              track.noteOn(dt, channel, place, 90);
              struck.push_back(place);
              break;
            default:  // no note to release: another message
              if (random() % 4 == 0) {
                track.pitchBend(dt, channel, uint16_t{place} | 0x2000);
              } else {
                const uint8_t controllers[] = {101, 100, 6, 38, 7, 10, 11, 1};
                track.controller(dt, channel, controllers[random() % 8], place);
              }
          }
          written[t].push_back({tick, rank == FrameRank::NoteOff ? FrameRank::Other : rank});
        }
        sounding.insert(sounding.end(), struck.begin(), struck.end());
      }
      for (uint8_t key : sounding) {
        track.noteOff(static_cast<uint32_t>(tick - lastTick), channel, key);
        lastTick = tick;
        written[t][key].releasedAt = tick;
        ++messages;
      }
      track.endOfTrack(kTickStep);
    }
    ReadResult read = readSong(test::buildSmf(1, 96, tracks));
    ASSERT_TRUE(read.song) << read.error.message;

    std::vector<MidiMessage> seen;
    synth.setObserver(
        [](void* context, const MidiMessage& m) {
          static_cast<std::vector<MidiMessage>*>(context)->push_back(m);
        },
        &seen);
    scheduler.load(read.song);
    scheduler.play();
    renderMono(scheduler, read.song->lengthFrames() + 1000, {17, 33, 5, 64, 1});
    synth.setObserver(nullptr, nullptr);
    ASSERT_EQ(seen.size(), messages);

    struct Heard {
      int tick;
      FrameRank rank;
      int track, place;
      size_t noteOnHeard;  // note-offs: when their note-on was heard
    };
    std::vector<Heard> heard;
    std::vector<std::vector<size_t>> noteOnHeard(kTracks, std::vector<size_t>(128, SIZE_MAX));
    for (const MidiMessage& m : seen) {
      const FrameRank rank = frameRank(m);
      const bool sysex = rank == FrameRank::SystemExclusive;
      const bool byFirstByte = rank == FrameRank::NoteOff || rank == FrameRank::NoteOn ||
                               rank == FrameRank::Program || (m.status & 0xF0) == 0xE0;
      const int track = sysex ? m.sysex[1] : m.status & 0x0F;
      const int place = sysex ? m.sysex[2] : byFirstByte ? m.data1 : m.data2;
      ASSERT_LT(track, kTracks);
      ASSERT_LT(size_t(place), written[track].size());
      const Written& w = written[track][place];
      if (rank == FrameRank::NoteOff) {
        heard.push_back({w.releasedAt, rank, track, place, noteOnHeard[track][place]});
        continue;
      }
      ASSERT_EQ(w.rank, rank) << "track " << track << " place " << place;
      if (rank == FrameRank::NoteOn) noteOnHeard[track][place] = heard.size();
      heard.push_back({w.tick, rank, track, place, 0});
    }

    for (size_t i = 1; i < heard.size(); ++i) {
      const Heard& a = heard[i - 1];
      const Heard& b = heard[i];
      SCOPED_TRACE(::testing::Message() << "message " << i << " on tick " << b.tick << ": track "
                                        << b.track << ", place " << b.place);
      ASSERT_LE(a.tick, b.tick);
      if (a.tick != b.tick) continue;
      ASSERT_LE(a.rank, b.rank);
      if (a.rank != b.rank) continue;
      if (b.rank == FrameRank::NoteOff)
        ASSERT_LT(a.noteOnHeard, b.noteOnHeard);
      else
        ASSERT_LT(std::pair(a.track, a.place), std::pair(b.track, b.place));
    }
  }
}

// Short dry clicks on the claves of the drum channel, at irregular frames.
std::shared_ptr<const TestSong> clickTrack(const std::vector<uint64_t>& frames, uint64_t length) {
  TestSong song;
  song.at(0, 0xB9, 91, 0).at(0, 0xB9, 93, 0);  // no reverb, no chorus: clean onsets
  for (uint64_t frame : frames) song.at(frame, 0x99, 75, 127).at(frame + 2000, 0x89, 75, 0);
  return song.length(length).done();
}

TEST_F(SchedulerTest, OnsetsAreWithinHalfABlockOfTheirFrameWithoutDrift) {
  // The sample's own attack delay is measured on a click on a block boundary. FluidSynth's very
  // first voice starts 7 frames later than every later one, so a warm-up click comes first.
  std::mt19937 random(7);
  std::vector<uint64_t> frames = {0, 12800};
  uint64_t frame = 12800;
  for (int i = 0; i < 2500; ++i) {
    frame += 6000 + random() % 9000;  // 136 to 340 ms apart, never on a pattern
    frames.push_back(frame);
  }
  const uint64_t length = frame + 20000;  // about ten minutes
  scheduler.load(clickTrack(frames, length));
  scheduler.play();
  const auto sound = renderMono(scheduler, length, {511, 97, 1024, 13});
  const float threshold = peak(sound, 12800, 18000) * 0.05f;
  const auto onsets = detectOnsets(sound, threshold, 3000);
  ASSERT_EQ(onsets.size(), frames.size());
  const int64_t attack = static_cast<int64_t>(onsets[1]) - 12800;
  int64_t worst = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const int64_t error =
        static_cast<int64_t>(onsets[i]) - attack - static_cast<int64_t>(frames[i]);
    worst = std::max(worst, std::abs(error));
    EXPECT_LE(std::abs(error), 32) << "click " << i << " at frame " << frames[i];
    if (getenv("ONSET_DEBUG"))
      std::printf("%zu %llu %lld %lld\n", i, (unsigned long long)frames[i], (long long)error,
                  (long long)((frames[i] + 32) / 64 * 64 - frames[i]));
  }
  const int64_t last =
      static_cast<int64_t>(onsets.back()) - attack - static_cast<int64_t>(frames.back());
  std::printf("[ measure ] onset error: worst %lld frames, last click (%.1f min in) %lld frames\n",
              static_cast<long long>(worst), frames.back() / 44100.0 / 60,
              static_cast<long long>(last));
}

// A loud organ chord held by the sustain pedal, with reverb and chorus up.
std::shared_ptr<const TestSong> heldChord() {
  TestSong song;
  song.at(0, 0xC0, 19).at(0, 0xB0, 91, 127).at(0, 0xB0, 93, 127).at(0, 0xB0, 64, 127);
  for (uint8_t key : {48, 52, 55, 60, 64}) song.at(100, 0x90, key, 120).at(1000, 0x80, key, 0);
  return song.length(10 * 44100).done();
}

TEST_F(SchedulerTest, StopPauseAndSeekFallSilentWithinFiveMilliseconds) {
  const size_t fiveMs = 5 * 44100 / 1000;
  struct Case {
    const char* name;
    void (*halt)(Scheduler&);
  };
  const Case cases[] = {
      {"stop", [](Scheduler& s) { s.stop(); }},
      {"pause", [](Scheduler& s) { s.pause(); }},
      {"seek back", [](Scheduler& s) { s.seek(0); }},
      {"seek on", [](Scheduler& s) { s.seek(44100 * 5); }},
  };
  for (const Case& c : cases) {
    scheduler.load(heldChord());
    scheduler.play();
    const auto before = renderMono(scheduler, 44100, {300});
    ASSERT_GT(peak(before, 22050, 44100), 0.05f) << c.name;
    c.halt(scheduler);
    const auto after = renderMono(scheduler, 44100, {77});
    EXPECT_LT(peak(after, fiveMs, after.size()), 1e-4f) << c.name;
  }
}

TEST_F(SchedulerTest, TheEndOfTheSongSilencesHeldNotes) {
  TestSong song;
  song.at(0, 0xC0, 19).at(0, 0xB0, 64, 127).at(10, 0x90, 60, 120);  // never released
  scheduler.load(song.length(22050).done());
  scheduler.play();
  renderMono(scheduler, 22050);
  EXPECT_EQ(scheduler.mode(), Mode::Stopped);
  // Voices end at once; only the reverb's tail may remain and it decays.
  const auto after = renderMono(scheduler, 44100 * 3);
  EXPECT_LT(peak(after, 44100 * 2, after.size()), 1e-3f);
}

struct ChannelState {
  int sfont = 0, bank = 0, program = 0, volume = 0, pan = 0, pitchBend = 0, bendRange = 0;
  bool operator==(const ChannelState&) const = default;
};

std::vector<ChannelState> channelStates(Synth& synth) {
  std::vector<ChannelState> states(16);
  for (int channel = 0; channel < 16; ++channel) {
    ChannelState& s = states[channel];
    fluid_synth_get_program(synth.fluid(), channel, &s.sfont, &s.bank, &s.program);
    fluid_synth_get_cc(synth.fluid(), channel, 7, &s.volume);
    fluid_synth_get_cc(synth.fluid(), channel, 10, &s.pan);
    fluid_synth_get_pitch_bend(synth.fluid(), channel, &s.pitchBend);
    fluid_synth_get_pitch_wheel_sens(synth.fluid(), channel, &s.bendRange);
  }
  return states;
}

// Instruments, controllers, bends and bend ranges that change along the song.
std::shared_ptr<const TestSong> changingSetup() {
  TestSong song;
  for (uint8_t channel = 0; channel < 16; ++channel) {
    for (uint64_t step = 0; step < 8; ++step) {
      const uint64_t frame = step * 44100 + channel * 100;
      song.at(frame, 0xB0 | channel, 0, static_cast<uint8_t>(step % 2 ? 8 : 0));
      song.at(frame, 0xC0 | channel, static_cast<uint8_t>(channel * 7 + step * 3));
      song.at(frame, 0xB0 | channel, 7, static_cast<uint8_t>(40 + step * 10));
      song.at(frame, 0xB0 | channel, 10, static_cast<uint8_t>(step * 16));
      // Bend range by RPN 0, then a bend.
      song.at(frame + 1, 0xB0 | channel, 101, 0).at(frame + 1, 0xB0 | channel, 100, 0);
      song.at(frame + 2, 0xB0 | channel, 6, static_cast<uint8_t>(2 + step));
      song.at(frame + 3, 0xE0 | channel, 0, static_cast<uint8_t>(8 + step * 7));
      song.at(frame + 50, 0x90 | channel, 60, 80).at(frame + 20000, 0x80 | channel, 60, 0);
    }
  }
  return song.length(9 * 44100).done();
}

void playTo(Scheduler& scheduler, uint64_t target) {
  // The clock starts on a block boundary, so the first frames may not count.
  while (scheduler.frame() < target)
    scheduler.advance(std::min<uint64_t>(97, target - scheduler.frame()));
}

TEST_F(SchedulerTest, ChannelStateAfterASeekMatchesPlayingThrough) {
  const auto song = changingSetup();
  // Targets away from the song's messages, which block rounding could move to either side.
  for (uint64_t target :
       {1650ull, 44100ull * 3 + 1650, 44100ull * 6 + 1700, 44100ull * 2 + 30000}) {
    scheduler.load(song);
    scheduler.play();
    playTo(scheduler, target);
    ASSERT_EQ(scheduler.frame(), target);
    const auto playedThrough = channelStates(synth);

    scheduler.load(song);
    scheduler.seek(44100 * 8);  // later state must not leak into an earlier position
    scheduler.seek(target);
    EXPECT_EQ(channelStates(synth), playedThrough) << "seek to " << target;
    scheduler.play();
    scheduler.advance(1);
    EXPECT_EQ(channelStates(synth), playedThrough) << "play from " << target;
  }
}

TEST_F(SchedulerTest, GmGsAndXgResetsTakeEffect) {
  const std::vector<std::vector<uint8_t>> resets = {
      {0x7E, 0x7F, 0x09, 0x01},                                // GM system on
      {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41},  // GS reset
      {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00},              // XG system on
  };
  for (const auto& reset : resets) {
    TestSong song;
    song.at(0, 0xC3, 40).at(0, 0xB3, 7, 20).sysexAt(1000, reset);
    scheduler.load(song.length(4000).done());
    scheduler.play();
    scheduler.advance(500);
    int sfont = 0, bank = 0, program = 0, volume = 0;
    fluid_synth_get_program(synth.fluid(), 3, &sfont, &bank, &program);
    ASSERT_EQ(program, 40);
    scheduler.advance(1000);
    fluid_synth_get_program(synth.fluid(), 3, &sfont, &bank, &program);
    fluid_synth_get_cc(synth.fluid(), 3, 7, &volume);
    EXPECT_EQ(program, 0) << "reset " << int(reset[0]);
    EXPECT_EQ(volume, 100) << "reset " << int(reset[0]);
  }
}

TEST_F(SchedulerTest, MonoAndLegatoNotesOnAChannelWithoutAnInstrumentAreSafe) {
  // FluidSynth 2.3.1 dereferences the missing preset here (CVE-2025-56225).
  for (uint8_t modeController : {126, 68}) {
    scheduler.load(TestSong().length(1000).done());
    Synth& s = synth;
    s.send({0xB0, modeController, 127});
    s.send({0x90, 60, 100});
    s.send({0x90, 62, 100});
    scheduler.advance(64);
    fluid_synth_unset_program(s.fluid(), 0);
    s.send({0x80, 62, 0});
    s.send({0x90, 64, 100});
    s.send({0x90, 64, 0});
    s.send({0x80, 60, 0});
    scheduler.advance(640);
    EXPECT_EQ(fluid_synth_get_channel_preset(s.fluid(), 0), nullptr);
  }
}

}  // namespace
}  // namespace brisola::sequencer

namespace brisola::sequencer {
namespace {

// Notes on channel 1 at the frames 'frameOf' gives, held 2000 frames, and a volume change
// among them.
template <class FrameOf>
std::shared_ptr<const TestSong> manyNotes(int count, FrameOf frameOf) {
  TestSong song;
  for (int i = 0; i < count; ++i) {
    const uint64_t at = frameOf(i);
    song.at(at, 0x90, static_cast<uint8_t>(i % 128), 100).at(at + 2000, 0x80, i % 128, 0);
  }
  song.at(1001, 0xB0, 7, 33);
  return song.length(20000).done();
}

// The same from a file, whose notes carry their own note-offs.
std::shared_ptr<const Song> chordFromFile(int count) {
  test::TrackBuilder track;
  for (int i = 0; i < count; ++i) track.noteOn(0, 0, static_cast<uint8_t>(i % 128), 100);
  for (int i = 0; i < count; ++i) track.noteOff(i == 0 ? 96 : 0, 0, static_cast<uint8_t>(i % 128));
  ReadResult read = readSong(test::buildSmf(0, 96, {track.endOfTrack(96)}));
  return read.song;
}

TEST_F(SchedulerTest, NoBlockSoundsMoreNotesThanTheSynthHasVoices) {
  const size_t voices = static_cast<size_t>(synth.polyphony());
  struct Row {
    const char* name;
    std::shared_ptr<const Song> song;
    size_t noteOns, maxNoteOffs;
  };
  const Row rows[] = {
      {"2,000 notes on one frame", manyNotes(2000, [](int) { return 1000; }), voices, 2000},
      {"2,000 notes within one block", manyNotes(2000, [](int i) { return 1000 + i % 32; }), voices,
       2000},
      {"200 notes in each of three blocks",
       manyNotes(600, [](int i) { return 1024 + 64 * (i / 200); }),
       3 * std::min<size_t>(200, voices), 600},
      {"a chord of 5,000 notes read from a file", chordFromFile(5000), voices, voices},
  };
  for (size_t r = 0; r < std::size(rows); ++r) {
    const std::shared_ptr<const Song>& song = rows[r].song;
    const size_t expectedOns = rows[r].noteOns;
    struct Counts {
      size_t ons = 0, offs = 0;
    } counts;
    synth.setObserver(
        [](void* context, const MidiMessage& m) {
          auto& c = *static_cast<Counts*>(context);
          if ((m.status & 0xF0) == 0x90 && m.data2) ++c.ons;
          if ((m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0x90 && !m.data2)) ++c.offs;
        },
        &counts);
    scheduler.load(song);
    scheduler.play();
    counts = {};
    renderMono(scheduler, 10000, {256});
    EXPECT_EQ(counts.ons, expectedOns) << rows[r].name;
    EXPECT_LE(counts.offs, rows[r].maxNoteOffs) << rows[r].name;
    if (r < 3) {
      int volume = 0;
      fluid_synth_get_cc(synth.fluid(), 0, 7, &volume);
      EXPECT_EQ(volume, 33) << rows[r].name << ": the messages after the dropped notes still come";
    }
    synth.setObserver(nullptr, nullptr);
  }
}

}  // namespace
}  // namespace brisola::sequencer
