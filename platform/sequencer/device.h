#pragma once
// Interface of the sequencer library.
// The sequencer device: one open song, its transport and its clock, playing through the
// engine's synth and output. The command-string interface keeps one Device per open alias.
//
// UI thread only (every member). Each call has taken effect when it returns: a stop, pause or
// seek has silenced the sound, a play has started the clock. The audio thread never waits for
// these calls.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/sequencer/device_types.h"
#include "platform/sequencer/reader/song_reader.h"

namespace brisola::sequencer {

enum class OpenFailure {
  None,
  FileNotFound,
  InvalidFile,  // the reader refused it; the reason says why
  NoSoundFont,  // no SoundFont that loads; the reason says which file and what is wrong
  InUse,        // another song is open on the engine
};

class Device;

struct OpenResult {
  std::unique_ptr<Device> device;  // null on failure
  OpenFailure failure = OpenFailure::None;
  ReadError readError;  // for InvalidFile and FileNotFound
  std::string reason;   // a sentence for people
};

class Device {
 public:
  // Reads the file and makes it ready to play: stopped at position 0.
  static OpenResult open(const std::string& path);
  // The same for a song already in memory (tools, tests): never FileNotFound or InvalidFile.
  static OpenResult open(std::shared_ptr<const Song> song);
  // Silences everything and gives the engine back.
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  uint32_t lengthMs() const;
  // Whole milliseconds of song time; equal to lengthMs() once the song has played to its end.
  uint32_t positionMs() const;
  Mode mode() const;

  // Starts playing from the current position, or from 'fromMs', and returns at once. Playing
  // stops by itself at the end of the song, or at 'toMs': the mode reads Stopped there.
  void play(std::optional<uint32_t> fromMs = {}, std::optional<uint32_t> toMs = {});
  // Halts; the position stays where it was.
  void stop();
  // Halts and keeps the position; the mode reads Paused until play, resume or stop.
  void pause();
  // Continues a paused playback from its position; does nothing in another mode.
  void resume();
  // Moves to 'ms' (clamped to the length) and leaves the device stopped there.
  void seek(uint32_t ms);

 private:
  Device();
  // The failure of an open while another song is open on the engine, or nothing.
  static std::optional<OpenResult> refusedWhileInUse();
  // The file the song open now was read from, for openSong().
  static void namePath(const std::string& path);
  struct State;
  std::unique_ptr<State> state_;
};

// Sets the engine up. Safe to call again while no song is open. The settings file is read
// where sequencerSettingsPath() says at this call; a changed place is built on anew.
void configureEngine(const EngineOptions& options);

// Starts loading the SoundFont in the background, so that the first open finds it ready; with
// a 'songPath', also reads that song and the samples it needs, for the first open of that file.
void preloadSoundFont(const std::string& songPath = {});

// The synth's master gain, kept for every song opened later: the settings file's volume once
// the engine has read it as it starts (off the caller's thread), else kStartingGain.
// Never waits for the disk.
float synthGain();
// Takes effect on the sound at once; 'gain' is clamped to 0..10, FluidSynth's range. It is
// remembered as the settings file's volume shortly after the last change, off the caller's
// thread, and at the latest when the program ends.
void setSynthGain(float gain);
// What the engine could not take from the settings file as it last started, a sentence for a
// console: the SoundFont it names that cannot be used (the file and why; the default plays),
// or why the settings file cannot be read. Empty when it took all there was, and until the
// engine has started.
std::string settingsNotTaken();
// The changes below and setSynthGain's that the settings file refused, as they are written
// (the SoundFont choice tells its own). A write refused as the program ends is said on
// standard error, since no window is left to say it.
SettingsNotRemembered settingsNotRemembered();

// How the songs play, kept like the volume: the settings file's once the engine has read it,
// changes remembered there off the caller's thread. Each takes effect on the song playing:
// the speed from where it stands (in millionths of the song's tempo, clamped to 0.25..4
// times; positions and lengths stay the song's own time), the transpose for the notes struck
// from then on (-12..12; notes sounding end as they began), the repeat at the next end.
uint32_t playbackSpeed();
void setPlaybackSpeed(uint32_t millionths);
int transposition();
void setTransposition(int semitones);
Repeat repeatSetting();
void setRepeatSetting(Repeat repeat);
// The song open now, for a view of it (UI thread): the file it was opened from (empty when
// none is open, or it came from memory), a count of the opens so far (a file opened again is
// a new song), and where it stands in its own time.
struct OpenSong {
  std::string path;
  uint64_t opens = 0;
  uint32_t positionMs = 0;
  uint32_t lengthMs = 0;
  Mode mode = Mode::NotReady;
};
OpenSong openSong();

// Where the player's song window stands as the settings file says; none until the engine has
// read the file. A change is remembered there as the other settings are.
std::optional<SongWindowPlace> songWindowPlace();
void setSongWindowPlace(const SongWindowPlace& place);

// A song plays with no real sound output: the sound card was lost and is being reopened, while
// the clock goes on in silence.
bool soundOutputLost();
// Where the sound goes now: an audio output whose sound card is lost reads Null.
OutputKind activeOutput();
// The audio output has closed its sound card while nothing plays; the next play opens it.
bool soundOutputAsleep();

// Offline output: lets 'ms' of device time pass, rendering it. No effect on other outputs.
void advanceOffline(uint32_t ms);

// Offline output: why its WAV file could not be opened or written ("cannot write PATH:
// REASON"); empty while every write has succeeded. Once set, nothing more is written and the
// file ends at its last whole frame, with a header that counts what it holds.
std::string offlineOutputError();

}  // namespace brisola::sequencer
