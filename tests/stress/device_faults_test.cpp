// Faults around the file, the SoundFont and the audio device, through the whole path the
// player uses: command strings, device, engine, synth.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/mci/error_codes.h"
#include "platform/sequencer/engine/engine.h"
#include "tests/stress/device_test_support.h"
#include "tests/stress/tiny_soundfont.h"

namespace brisola::test {
namespace {

namespace err = mci::err;
using Clock = std::chrono::steady_clock;

long peakMemoryKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

using DeviceFaults = DeviceFixture;

TEST_F(DeviceFaults, OpenRefusesWhatIsNotAReadableMidiFileAndLeavesNothingOpen) {
  fs::create_directory(path("folder.mid"));
  ASSERT_EQ(::mkfifo(path("fifo.mid").c_str(), 0600), 0);
  int fifoWriter = ::open(path("fifo.mid").c_str(), O_RDWR | O_NONBLOCK);  // keeps it alive
  ASSERT_GE(fifoWriter, 0);
  write("locked.mid", songOf(500));
  fs::permissions(path("locked.mid"), fs::perms::none);
  write("garbage.mid", Bytes(4000, 0x90));
  struct Row {
    std::string file;
    uint32_t code;
  };
  std::vector<Row> rows = {
      {path("missing.mid"), err::kFileNotFound}, {path("folder.mid"), err::kInvalidFile},
      {path("fifo.mid"), err::kInvalidFile},     {"/dev/zero", err::kInvalidFile},
      {path("garbage.mid"), err::kInvalidFile},
  };
  // Root reads whatever the permission bits say, so the refusal cannot be seen there.
  if (::geteuid() != 0) rows.push_back({path("locked.mid"), err::kInvalidFile});
  const long memoryBefore = peakMemoryKb();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    auto start = Clock::now();
    // The path as given, not only its short form: the short form of a missing file is empty.
    EXPECT_EQ(send("open " + row.file + " type sequencer alias midifile"), row.code);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(errorText(row.code).empty());
    uint32_t result = 0;
    status("mode", &result);
    EXPECT_EQ(result, err::kAliasNotOpen);
  }
  EXPECT_LT(peakMemoryKb() - memoryBefore, 64 * 1024) << "a refused open ate memory";
  ::close(fifoWriter);
  // A good file still opens after all of them.
  EXPECT_EQ(openAlias(write("good.mid", songOf(500))), 0u);
}

TEST_F(DeviceFaults, ANameThatIsNotUtf8OpensThroughItsShortForm) {
  std::string file = write("\xff\xfe m\xe9lodie \xc3(.mid", songOf(1000));
  ASSERT_EQ(openAlias(file), 0u) << errorText(openAlias(file));
  EXPECT_EQ(status("length"), "1000");
}

TEST_F(DeviceFaults, AFileDeletedOrRewrittenWhilePlayingPlaysOnToItsEnd) {
  for (bool rewrite : {false, true}) {
    SCOPED_TRACE(rewrite ? "rewritten" : "deleted");
    std::string file = write("song.mid", songOf(2000));
    ASSERT_EQ(openAlias(file), 0u);
    ASSERT_EQ(send("play midifile"), 0u);
    sequencer::advanceOffline(500);
    uint32_t before = position();
    if (rewrite) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a song any more";
    } else {
      fs::remove(file);
    }
    sequencer::advanceOffline(500);
    EXPECT_GT(position(), before);
    EXPECT_EQ(status("mode"), "playing");
    sequencer::advanceOffline(1200);
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_EQ(position(), 2000u);
    EXPECT_EQ(send("close midifile"), 0u);
    EXPECT_EQ(openAlias(file), rewrite ? err::kInvalidFile : err::kFileNotFound);
  }
}

TEST_F(DeviceFaults, WithoutAUsableSoundFontTheOpenSaysWhichFileAndWhyAndALaterOneWorks) {
  std::string song = write("song.mid", songOf(500));
  Bytes garbage(100000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7919 >> 3);
  Bytes truncated = tinySoundFont();
  truncated.resize(truncated.size() / 2);
  Bytes wrongForm = tinySoundFont();
  std::memcpy(wrongForm.data() + 8, "WAVE", 4);
  Bytes noInfo = tinySoundFont();  // the right size, but no INFO list where it must be
  std::memcpy(noInfo.data() + 12, "JUNK", 4);
  ASSERT_EQ(::mkfifo(path("fifo.sf2").c_str(), 0600), 0);
  const std::string lead = "There is no SoundFont to play the music with. ";
  struct Row {
    const char* name;
    std::string font;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"missing", path("none.sf2"), path("none.sf2") + " does not exist."},
      {"a folder", scratch.folder().string(),
       scratch.folder().string() + " is a folder, not a SoundFont."},
      {"a FIFO, refused without waiting for a writer", path("fifo.sf2"),
       path("fifo.sf2") + " is not a regular file, so it cannot be a SoundFont."},
      {"garbage", write("garbage.sf2", garbage), path("garbage.sf2") + " is not a SoundFont."},
      {"a MIDI file", song, song + " is not a SoundFont."},
      {"cut in half", write("half.sf2", truncated),
       path("half.sf2") + " is incomplete: the file is cut short."},
      {"not a sfbk form", write("wave.sf2", wrongForm), path("wave.sf2") + " is not a SoundFont."},
      {"damaged inside", write("junk.sf2", noInfo),
       path("junk.sf2") + " is damaged: its contents cannot be read as a SoundFont."},
      {"empty", write("empty.sf2", {}), path("empty.sf2") + " is empty."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    useOfflineEngine(row.font);
    const auto start = Clock::now();
    EXPECT_EQ(openAlias(song), err::kNoSoundFont);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(errorText(err::kNoSoundFont), lead + row.text);
    uint32_t result = 0;
    status("mode", &result);
    EXPECT_EQ(result, err::kAliasNotOpen);
  }
  useOfflineEngine(write("tiny.sf2", tinySoundFont()));
  EXPECT_EQ(openAlias(song), 0u);
}

// What is no regular file is refused by a look at it, never opened: opening a device (a
// terminal, a tape) can act on it, and opening a FIFO waits for a writer. inotify sees every
// open of a node by any process, so the nodes watched are the test's own: a FIFO, and a device
// node for the null device beside it (/dev/null itself is opened by everyone all the time).
TEST_F(DeviceFaults, ASoundFontThatIsNoRegularFileIsRefusedWithoutOpeningIt) {
  const std::string song = write("song.mid", songOf(500));
  std::vector<std::string> fonts = {path("fifo.sf2")};
  ASSERT_EQ(::mkfifo(fonts.back().c_str(), 0600), 0);
  // A device node needs CAP_MKNOD, and opens only where the folder is not mounted nodev.
  const std::string device = path("null.sf2");
  const bool haveDevice = [&] {
    if (::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) return false;
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }();
  if (haveDevice) fonts.push_back(device);
  for (const std::string& font : fonts) {
    SCOPED_TRACE(font);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, font.c_str(), IN_OPEN), 0);
    useOfflineEngine(font);
    EXPECT_EQ(openAlias(song), err::kNoSoundFont);
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the SoundFont was opened";
    ::close(watch);
  }
  if (!haveDevice) GTEST_SKIP() << "no device node of the test's own opens here: FIFO only";
}

// A SoundFont replaced by another file under its name (renamed over it), or deleted, between
// two songs: the next song is played from what its path names now, as after a copy in place.
TEST_F(DeviceFaults, ASoundFontReplacedOrDeletedBetweenSongsIsTakenFromItsPathAtTheNextOpen) {
  const std::string song = write("song.mid", songOf(500));
  std::ifstream source(kSmallSoundFont, std::ios::binary);
  const Bytes gm((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "renamed over");
    const std::string font = write("changing.sf2", gm);
    useOfflineEngine(font);
    ASSERT_EQ(openAlias(song), 0u) << errorText(openAlias(song));
    ASSERT_EQ(send("close midifile"), 0u);
    if (deleted) {
      fs::remove(font);
    } else {
      writeFile(font + ".new", tinySoundFont());
      fs::rename(font + ".new", font);
    }
    const uint32_t opened = openAlias(song);
    if (deleted) {
      EXPECT_EQ(opened, err::kNoSoundFont);
      EXPECT_EQ(errorText(err::kNoSoundFont),
                "There is no SoundFont to play the music with. " + font + " does not exist.");
    } else {
      ASSERT_EQ(opened, 0u) << errorText(opened);
      const sequencer::SynthSound* sound = sequencer::Engine::instance().synth()->sound();
      ASSERT_NE(sound, nullptr);
      EXPECT_FALSE(sound->file()->replacedSinceOpen()) << "still the file renamed away";
    }
    send("close midifile");
  }
}

// The samples of an instrument are read when a song that can select it opens. A SoundFont
// file rewritten in place between two opens (truncated, or another font copied over it) or
// replaced by another file must never feed FluidSynth samples that are not there.
TEST_F(DeviceFaults, ASoundFontChangedBetweenTwoSongsNeverCrashesThePlayer) {
  const std::string piano = write("piano.mid", songOf(1000));
  auto withProgram = [](uint8_t program) {
    TrackBuilder track;
    track.tempo(0, 500000).program(0, 0, program).program(0, 1, program + 1);
    track.noteOn(0, 0, 60, 100).noteOn(0, 1, 64, 100).noteOff(1500, 0, 60).noteOff(0, 1, 64);
    return buildSmf(0, 1000, {track.endOfTrack(500)});
  };
  const std::string strings = write("strings.mid", withProgram(48));
  const std::string brass = write("brass.mid", withProgram(56));
  std::ifstream source(kSmallSoundFont, std::ios::binary);
  const Bytes gm((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  ASSERT_GT(gm.size(), 1000000u);
  const Bytes other = tinySoundFont();

  struct Change {
    const char* name;
    std::function<void(const std::string&)> apply;
    bool opensAgain;  // the font that is there by then still plays
  };
  const std::vector<Change> changes = {
      {"truncated in place", [&](const std::string& font) { ::truncate(font.c_str(), 4000); },
       false},
      {"truncated to nothing", [&](const std::string& font) { ::truncate(font.c_str(), 0); },
       false},
      {"another font copied over it",
       [&](const std::string& font) {
         std::ofstream(font, std::ios::binary | std::ios::trunc)
             .write(reinterpret_cast<const char*>(other.data()),
                    static_cast<std::streamsize>(other.size()));
       },
       true},
      {"replaced by another file",
       [&](const std::string& font) {
         writeFile(font + ".new", tinySoundFont());
         fs::rename(font + ".new", font);
       },
       true},
      {"replaced by a song",
       [&](const std::string& font) {
         fs::copy_file(piano, font, fs::copy_options::overwrite_existing);
       },
       false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const std::string font = write("changing.sf2", gm);
    useOfflineEngine(font);
    ASSERT_EQ(openAlias(strings), 0u) << errorText(openAlias(strings));
    ASSERT_EQ(send("play midifile"), 0u);
    sequencer::advanceOffline(300);
    ASSERT_EQ(send("close midifile"), 0u);
    change.apply(font);
    // The next song needs instruments the first one did not load.
    const uint32_t opened = openAlias(brass);
    if (change.opensAgain) {
      EXPECT_EQ(opened, 0u) << errorText(opened);
    } else {
      EXPECT_EQ(opened, err::kNoSoundFont);
      EXPECT_EQ(errorText(err::kNoSoundFont)
                    .rfind("There is no SoundFont to play the music "
                           "with. " +
                               font + " ",
                           0),
                0u)
          << errorText(err::kNoSoundFont);
    }
    if (opened == 0) {
      ASSERT_EQ(send("play midifile"), 0u);
      sequencer::advanceOffline(2500);
      EXPECT_EQ(status("mode"), "stopped");
      ASSERT_EQ(send("close midifile"), 0u);
    }
    // Whatever happened, the small font still plays the next song.
    useOfflineEngine();
    ASSERT_EQ(openAlias(piano), 0u);
    ASSERT_EQ(send("close midifile"), 0u);
  }
}

// FluidSynth 2.3.1 reads the channel's preset on a note-off in mono mode or under the legato
// pedal, to start the note still held, and crashes when the channel has none
// (CVE-2025-56225). Here the channel loses its preset while two notes are held: a GS "use for
// rhythm part" message turns it into a drum part, and the small font has no drum kit.
TEST_F(DeviceFaults, AMonoOrLegatoNoteOffOnAChannelWithoutAPresetIsSafe) {
  useOfflineEngine(write("tiny.sf2", tinySoundFont()));
  const Bytes rhythmPart = {0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x02, 0x18, 0xF7};
  struct Mode {
    const char* name;
    uint8_t controller, value;
  };
  for (Mode mode : {Mode{"mono", 126, 1}, Mode{"legato", 68, 127}}) {
    SCOPED_TRACE(mode.name);
    TrackBuilder track;
    track.tempo(0, 500000).program(0, 0, 0).controller(0, 0, mode.controller, mode.value);
    track.noteOn(0, 0, 60, 100).noteOn(100, 0, 62, 100).sysex(100, rhythmPart);
    track.noteOff(100, 0, 62).noteOff(100, 0, 60).noteOn(100, 0, 64, 100).noteOff(100, 0, 64);
    ASSERT_EQ(openAlias(write("mono.mid", buildSmf(0, 1000, {track.endOfTrack(400)}))), 0u);
    ASSERT_EQ(send("play midifile"), 0u);
    sequencer::advanceOffline(250);  // past the rhythm part message, before the note-offs
    sequencer::Synth* synth = sequencer::Engine::instance().synth();
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(fluid_synth_get_channel_preset(synth->fluid(), 0), nullptr)
        << "the test no longer reaches the fault";
    sequencer::advanceOffline(800);
    EXPECT_EQ(status("mode"), "stopped");
    // Seeking into the middle replays the setup, the mode and the rhythm part included.
    EXPECT_EQ(send("play midifile from 220"), 0u);
    sequencer::advanceOffline(800);
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_EQ(send("close midifile"), 0u);
  }
}

// The sound card stops asking for sound in the middle of the song: the clock goes on through
// the null output, the position never goes back, and the card is opened again. ALSA's null
// device stands in for a sound card, so the test needs none.
TEST_F(DeviceFaults, WhenTheAudioDeviceFailsMidSongTheClockGoesOnAndTheCardComesBack) {
  std::string alsaConfig = path("asound.conf");
  std::ofstream(alsaConfig) << "pcm.!default { type null }\nctl.!default { type hw card 0 }\n";
  ::setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
  sequencer::configureEngine({sequencer::OutputKind::Audio, kSmallSoundFont, ""});
  // Long enough that even a sink that takes sound faster than real time does not reach the end.
  TrackBuilder track;
  track.tempo(0, 500000).program(0, 0, 0).noteOn(0, 0, 60, 100).noteOff(0x0FFFFFF, 0, 60);
  ASSERT_EQ(openAlias(write("long.mid", buildSmf(0, 96, {track.endOfTrack()}))), 0u);
  sequencer::Engine& engine = sequencer::Engine::instance();
  ASSERT_EQ(send("play midifile"), 0u);
  struct Sample {
    uint32_t position;
    sequencer::OutputKind output;
  };
  auto sample = [&](std::chrono::milliseconds span) {
    std::vector<Sample> seen;
    for (auto end = Clock::now() + span; Clock::now() < end;) {
      seen.push_back({position(), engine.activeOutput()});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
  };
  // The clock starts with the card's first call: opening it may take a while on a busy machine.
  auto playing = [&] {
    return position() > 0 && engine.activeOutput() == sequencer::OutputKind::Audio;
  };
  for (auto end = Clock::now() + std::chrono::seconds(5); !playing() && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<Sample> before = sample(std::chrono::milliseconds(300));
  ASSERT_GT(before.back().position, 0u);
  const bool realDevice = before.back().output == sequencer::OutputKind::Audio;
  engine.simulateAudioDeviceFailure();
  std::vector<Sample> after = sample(std::chrono::milliseconds(2500));
  before.insert(before.end(), after.begin(), after.end());
  EXPECT_TRUE(std::is_sorted(before.begin(), before.end(), [](const Sample& a, const Sample& b) {
    return a.position < b.position;
  })) << "the position went back";
  EXPECT_EQ(status("mode"), "playing");
  // The last second still moved the clock, on whichever output.
  EXPECT_GT(after.back().position, after[after.size() * 3 / 5].position + 500)
      << "the clock stopped after the failure";
  if (realDevice) {
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const Sample& s) {
      return s.output == sequencer::OutputKind::Null;
    })) << "the failure was never noticed";
    EXPECT_EQ(after.back().output, sequencer::OutputKind::Audio) << "the card was not reopened";
  } else {
    std::cout << "no audio device could be opened: the null output ran throughout\n";
  }
  EXPECT_EQ(send("stop midifile "), 0u);
}

}  // namespace
}  // namespace brisola::test
