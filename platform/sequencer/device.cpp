/*
 * Puts one open song in front of the process-wide Engine and forwards transport, settings and
 * output calls to it. Opening checks that the engine is free, waits for its SoundFont, attaches
 * the song and only then creates a Device, whose destruction detaches the song again. The Device
 * itself keeps just the song; position and mode are read from the engine on each call. A
 * file-level record of the open song feeds openSong(), so a view can follow playback without
 * holding the Device.
 */
#include "platform/sequencer/device.h"

#include "platform/sequencer/engine/engine.h"

namespace brisola::sequencer {

struct Device::State {
  // Shared ownership keeps the song alive for lengthMs() as long as the Device exists.
  std::shared_ptr<const Song> song;
};

namespace {
// The file of the song open, and the opens so far.
struct OpenedSong {
  std::string path;
  uint64_t opens = 0;
  bool open = false;
  uint32_t lengthMs = 0;
};
// Has no lock of its own, so it relies on the UI-thread-only rule of the interface.
OpenedSong gOpenSong;
}  // namespace

// Must come after a successful open(), which replaces the whole record and would wipe a path set
// earlier.
void Device::namePath(const std::string& path) { gOpenSong.path = path; }

OpenSong openSong() {
  OpenSong song;
  // With nothing open the caller gets the defaults, so 'opens' reads 0 here even when songs were
  // opened before.
  if (!gOpenSong.open) return song;
  Engine& engine = Engine::instance();
  song.path = gOpenSong.path;
  song.opens = gOpenSong.opens;
  song.positionMs = engine.positionMs();
  song.lengthMs = gOpenSong.lengthMs;
  song.mode = engine.mode();
  return song;
}

std::optional<SongWindowPlace> songWindowPlace() {
  Engine& engine = Engine::instance();
  if (!engine.settingsRead()) return std::nullopt;
  const SequencerSettings settings = engine.settings();
  SongWindowPlace place;
  place.open = settings.songWindowOpen.value_or(false);
  // A size missing from the settings leaves the default of SongWindowPlace in force.
  place.size = settings.songWindowSize.value_or(place.size);
  return place;
}

void setSongWindowPlace(const SongWindowPlace& place) { Engine::instance().setSongWindow(place); }

Device::Device() : state_(std::make_unique<State>()) {}

Device::~Device() {
  // If the third song closes, 'opens' stays 3 and the next open makes it 4, so a reopened file
  // still counts as new.
  gOpenSong = {{}, gOpenSong.opens, false, 0};  // the count goes on
  Engine::instance().detach();
  Engine::instance().nameSong({});
}

std::optional<OpenResult> Device::refusedWhileInUse() {
  if (!Engine::instance().inUse()) return std::nullopt;
  OpenResult result;
  result.failure = OpenFailure::InUse;
  result.reason = "Another song is open on the sequencer.";
  return result;
}

OpenResult Device::open(std::shared_ptr<const Song> song) {
  if (auto refused = refusedWhileInUse()) return std::move(*refused);
  OpenResult result;
  Engine& engine = Engine::instance();
  if (!engine.waitUntilReady(result.reason)) {
    result.failure = OpenFailure::NoSoundFont;
    return result;
  }
  if (!engine.attach(song, result.reason)) {
    result.failure = OpenFailure::NoSoundFont;
    return result;
  }
  // Created only once attach() has succeeded, because the destructor detaches the engine; the
  // failure returns above therefore leave no Device behind.
  std::unique_ptr<Device> device(new Device());
  // Reads the length before the next line moves 'song' away and leaves it null.
  gOpenSong = {{}, gOpenSong.opens + 1, true, song->lengthMs()};
  device->state_->song = std::move(song);
  result.device = std::move(device);
  return result;
}

uint32_t Device::lengthMs() const { return state_->song->lengthMs(); }

uint32_t Device::positionMs() const { return Engine::instance().positionMs(); }

Mode Device::mode() const { return Engine::instance().mode(); }

void Device::play(std::optional<uint32_t> fromMs, std::optional<uint32_t> toMs) {
  Engine::instance().play(fromMs, toMs);
}

void Device::stop() { Engine::instance().stop(); }

void Device::pause() { Engine::instance().pause(); }

void Device::resume() { Engine::instance().resume(); }

void Device::seek(uint32_t ms) { Engine::instance().seek(ms); }

void configureEngine(const EngineOptions& options) { Engine::instance().configure(options); }

void preloadSoundFont(const std::string& songPath) { Engine::instance().preload(songPath); }

// Dereferenced without a fallback, so the engine's settings must hold a volume even when the file
// gave none; speed, transpose and repeat below need the same.
float synthGain() { return *Engine::instance().settings().volume; }

void setSynthGain(float gain) { Engine::instance().setGain(gain); }

uint32_t playbackSpeed() { return *Engine::instance().settings().speed; }
void setPlaybackSpeed(uint32_t millionths) { Engine::instance().setSpeed(millionths); }
int transposition() { return *Engine::instance().settings().transpose; }
void setTransposition(int semitones) { Engine::instance().setTranspose(semitones); }
Repeat repeatSetting() { return *Engine::instance().settings().repeat; }
void setRepeatSetting(Repeat repeat) { Engine::instance().setRepeat(repeat); }

std::string settingsNotTaken() { return Engine::instance().soundFontState().settingsNotTaken; }

SettingsNotRemembered settingsNotRemembered() { return Engine::instance().notRemembered(); }

bool soundOutputLost() { return Engine::instance().soundLost(); }

OutputKind activeOutput() { return Engine::instance().activeOutput(); }

bool soundOutputAsleep() { return Engine::instance().audioDeviceAsleep(); }

void advanceOffline(uint32_t ms) { Engine::instance().advanceOffline(ms); }

std::string offlineOutputError() { return Engine::instance().offlineOutputError(); }

}  // namespace brisola::sequencer
