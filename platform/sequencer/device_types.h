#pragma once
// Interface of the sequencer library.
// The words the sequencer's face and its rooms share: a device's mode, the settings' ranges and
// defaults, where the sound goes and the engine's options, the volume's scale, the SoundFonts to
// choose from and the state of the choice. Includes no other header of the sequencer, so that
// every room may include it.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace brisola::sequencer {

enum class Mode { NotReady, Stopped, Playing, Paused };

// A setting's range: a value read from outside it is none, one set outside it comes to its
// nearer end.
template <class T>
struct Range {
  T lowest;
  T highest;
  // 'value' within the range; not a number comes to the lowest. A value of a wider type (a
  // rate scaled to millionths, say) is brought within before it is narrowed.
  template <class V = T>
  constexpr T clamp(V value) const {
    if (!(value >= lowest)) return lowest;
    return value <= highest ? static_cast<T>(value) : highest;
  }
};

// Speeds are in millionths of the song's own tempo: every menu step and any decimal rate of
// six places is exact, so the scaled clock keeps the tempo map's exactness.
inline constexpr uint32_t kNormalSpeed = 1000000;
inline constexpr uint32_t kSlowestSpeed = kNormalSpeed / 4;
inline constexpr uint32_t kFastestSpeed = kNormalSpeed * 4;
inline constexpr Range<uint32_t> kSpeeds{kSlowestSpeed, kFastestSpeed};

// The transpose reaches this many semitones either way.
inline constexpr int kMostSemitones = 12;
inline constexpr Range<int> kTransposes{-kMostSemitones, kMostSemitones};

// What happens at a song's end: it stops (Off), plays again (Song), or the player's queue
// plays on from its first song after its last (Queue, the window's own).
enum class Repeat { Off, Song, Queue };

// Where the engine's sound goes. Chosen before the first open; tests and tools pick Null or
// Offline, the player keeps Audio.
enum class OutputKind {
  Audio,    // the sound server's stream, else a FluidSynth audio driver; where none opens, Null
  Null,     // no sound; the clock runs in real time
  Offline,  // no sound card: sound is rendered only inside advanceOffline(), as fast as it can
};

// The kinds of sound file a render writes (see sound_files.h): WavPcm16 is the console tool's
// --wav, plain 16-bit PCM with nothing but the sound; Wav becomes RF64 once it grows past 4 GB
// and carries the song's title, like the others.
enum class SoundFileFormat { WavPcm16, Wav, Flac, OggVorbis, Opus, Mp3 };

struct EngineOptions {
  OutputKind output = OutputKind::Audio;
  std::string soundFontPath;  // empty: the settings file's choice, else the system's default
  std::string wavPath;        // Offline: also write the sound to this WAV file ("" = none)
  // Tests: every song plays the whole SoundFont instead of a cut made for it (see
  // SynthSound::loadCut), to show that the two sound the same.
  bool wholeSoundFont = false;
  // With Repeat::Song a song plays again at its end. A console whose "wait" must end (the
  // command tool) turns it off.
  bool repeatsSongs = true;
  // The channels muted and soloed as each song opens, one bit per MIDI channel (bit 0 the
  // first): a render's (the command tool's); the player opens every song with none.
  uint16_t mutedChannels = 0;
  uint16_t soloChannels = 0;
  // A render's: the loop the song carries (or the whole song) is played this many times in
  // all, then the song goes on to its end; 0: it loops as the repeat says.
  uint32_t loopPasses = 0;
  SoundFileFormat soundFileFormat = SoundFileFormat::WavPcm16;  // of the file at wavPath
  // Audio: where the sound goes for this run, whatever the settings file chose ("jack"; "":
  // the sound server, else ALSA); none: the settings file's choice.
  std::optional<std::string> audioOutput{};
};

// The loops of the song open: the listener's A-B loop, and the song's own loop points.
struct LoopState {
  std::optional<uint32_t> startMs;  // A, as set
  std::optional<uint32_t> endMs;    // B, as set
  bool looping = false;             // A and B are set, A before B: the song loops between them
  // The song carries loop points for its game (see Song::loopPoints), and where they stand.
  std::optional<uint32_t> songStartMs;
  std::optional<uint32_t> songEndMs;
  // Those points loop the song now: Repeat plays "this song" and no A-B loop is set.
  bool songLoopInUse = false;
};

// The gain the media controls and the window's menu call full (1, 100 %): the loudest at which
// the dense General MIDI piece of the benchmarks never clips (its peak is -0.5 dBFS).
inline constexpr float kFullVolumeGain = 0.5f;
// The gain a player starts with when the settings file has no volume: full (100 %), as loud
// as TiMidity++ within 0.5 dB on the demo (-26.5 dBFS RMS over the song), the limiter at the
// end of the chain keeping the loud songs from clipping.
inline constexpr float kStartingGain = kFullVolumeGain;
// The synth's master gain reaches as far as FluidSynth allows.
inline constexpr Range<float> kGains{0.0f, 10.0f};

// The volume the media controls and the window's menu show (1, 100 %: kFullVolumeGain) is on
// the cube curve of the desktop's mixers: the gain goes with its cube, so that each step of
// the volume is heard as a like change of loudness (0.5 is about -18 dB) and 0 is silence.
// The settings file keeps the gain; the volume is derived from it.
inline float gainOfVolume(double volume) {
  return volume <= 0 ? 0.0f : static_cast<float>(kFullVolumeGain * volume * volume * volume);
}
inline double volumeOfGain(float gain) {
  return gain <= 0 ? 0.0 : std::cbrt(static_cast<double>(gain) / kFullVolumeGain);
}

// The SoundFont played with and the choice it comes from.
struct SoundFontState {
  std::string inUse;     // the file playing; empty when there is none
  std::string chosen;    // the choice in force; empty: the system's default
  bool loading = false;  // a choice is still being loaded
  std::string failedPath;
  std::string failure;  // why the last choice (failedPath) was not taken; empty if it was
  // Why the last choice taken is not in the settings file (it holds until the program
  // ends); empty when it is there.
  std::string notRemembered;
  // What the engine could not take from the settings file as it last started, and why;
  // empty when it took all there was.
  std::string settingsNotTaken;
  uint64_t finished = 0;  // choices finished so far, so that a watcher sees each one once
};

// The settings file refused a change of volume, speed, transpose or repeat (it holds until the
// program ends): the writes that failed so far, so that a watcher tells each once, and why the
// last one did, a sentence for people.
struct SettingsNotRemembered {
  uint64_t failures = 0;
  std::string reason;
};

// The size of a window of the player's, in pixels, and the sizes one may be kept at.
struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
inline constexpr Range<int> kWindowSides{120, 8192};

// Where the player's song window stands: open or closed, and its size.
struct SongWindowPlace {
  bool open = false;
  WindowSize size{560, 420};
};

// A SoundFont installed where fonts are installed.
struct InstalledSoundFont {
  std::string path;
  std::string title;  // the name in its INFO chunk, else its file name
};

}  // namespace brisola::sequencer
