#include "platform/sequencer/engine/engine.h"

#include <errno.h>
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/kernel/diagnostics.h"
#include "platform/sequencer/engine/preferred_sound.h"
#include "platform/sequencer/output/library_messages.h"
#include "platform/sequencer/reader/song_reader.h"
#include "platform/sequencer/reader/song_text.h"
#include "platform/sequencer/settings/sequencer_settings.h"
#include "platform/sequencer/soundfont/song_presets.h"

namespace brisola::sequencer {

// Offline rendering spreads the voices over the CPUs this process may run on (a taskset or
// a container may allow fewer than the machine has); beyond four it stops paying off.
// BRISOLA_SYNTH_THREADS sets the number instead, for comparing like with like.
int offlineCpuCores() {
  if (const char* forced = std::getenv("BRISOLA_SYNTH_THREADS")) {
    const int threads = std::atoi(forced);
    if (threads > 0) return std::min(threads, 256);
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int cpus = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  return std::clamp(cpus, 1, 4);
}

namespace {

bool sameOptions(const EngineOptions& a, const EngineOptions& b) {
  return a.output == b.output && a.soundFontPath == b.soundFontPath && a.wavPath == b.wavPath &&
         a.soundFileFormat == b.soundFileFormat && a.wholeSoundFont == b.wholeSoundFont &&
         a.repeatsSongs == b.repeatsSongs && a.mutedChannels == b.mutedChannels &&
         a.soloChannels == b.soloChannels && a.loopPasses == b.loopPasses &&
         a.audioOutput == b.audioOutput;
}
}  // namespace

Engine& Engine::instance() {
  // The program's threads share one allocator arena: the sound before a song, built on the
  // loader thread, and the song's, built on the thread that opens it, would otherwise leave
  // the freed pages of a second arena resident (1.7 MB with FluidR3_GM on a dense song).
  static const bool oneArena = ::mallopt(M_ARENA_MAX, 1) == 1;
  static Engine engine;
  (void)oneArena;
  return engine;
}

Engine::~Engine() { tearDown(); }

bool Engine::Rig::renderOrSilence(float* left, float* right, size_t frames) noexcept {
  std::unique_lock lock(renderLock, std::try_to_lock);
  if (!lock.owns_lock()) {
    std::memset(left, 0, frames * sizeof(float));
    std::memset(right, 0, frames * sizeof(float));
    return false;
  }
  scheduler.render(left, right, frames);
  limiter.process(left, right, frames);
  return true;
}

void Engine::Rig::renderWaiting(float* left, float* right, size_t frames) {
  std::lock_guard lock(renderLock);
  scheduler.render(left, right, frames);
  limiter.process(left, right, frames);
}

std::unique_ptr<Engine::Rig> Engine::build(EngineOptions options, std::string settingsFile,
                                           std::string saved, std::shared_ptr<SoundFile> wav,
                                           std::mutex& lock) {
  // Before the synth and the sound card are made: neither library prints on its own.
  quietSoundLibraries();
  const int cores = options.output == OutputKind::Offline ? offlineCpuCores() : 1;
  auto rig = std::make_unique<Rig>(lock, cores);
  // A SoundFont named on the command line wins over the settings file's choice.
  rig->settingsFile = std::move(settingsFile);
  rig->onlyChosen = !options.soundFontPath.empty();
  rig->chosen = rig->onlyChosen ? options.soundFontPath : std::move(saved);
  // The sound card starts while the SoundFont loads, so that its start-up is over by the first
  // play; meanwhile the renderer finds the lock taken and plays silence.
  std::unique_lock loading(lock);
  if (options.output == OutputKind::Audio) {
    rig->ahead = std::make_unique<RenderAhead>(lock, rig->scheduler, kStartingGain);
    rig->ahead->silenceStart(kDeviceStartFrames);
    rig->output = std::make_unique<AudioOutput>(rig->synth.settings(), *rig->ahead,
                                                options.audioOutput.value_or(std::string()));
  }
  // Until a song opens, the sound is a cut with no presets at all: nothing of the font's
  // samples is read before a song names them.
  SongNotes noSong;
  noSong.wholeFont = options.wholeSoundFont;
  auto sound = loadPreferredSound(rig->synth, rig->chosen, rig->onlyChosen, rig->error,
                                  defaultSoundFonts(), &noSong);
  if (sound) {
    rig->synth.exchangeSound(std::move(sound));
    rig->scheduler.load(nullptr);
  }
  const bool loaded = rig->synth.sound() != nullptr;
  loading.unlock();
  kernel::logLine(kernel::LogArea::Engine, [&] {
    return loaded ? "SoundFont loaded: " + rig->synth.sound()->path()
                  : "no SoundFont loaded: " + rig->error;
  });
  if (!loaded) {
    rig->output.reset();
    rig->ahead.reset();
    return rig;
  }
  switch (options.output) {
    case OutputKind::Audio:
      break;  // started above
    case OutputKind::Null:
      rig->output = std::make_unique<NullOutput>(*rig);
      break;
    case OutputKind::Offline:
      rig->output = std::make_unique<OfflineOutput>(*rig, std::move(wav));
      break;
  }
  rig->ready = true;
  return rig;
}

void Engine::configure(const EngineOptions& options) {
  if (songOpen_) return;
  std::string settingsFile = sequencerSettingsPath();
  if (sameOptions(options, options_) && settingsFile == settingsFile_) return;
  tearDown();
  options_ = options;
  if (settingsFile != settingsFile_) {
    // Another place: what this program set at the old one is not this one's.
    std::lock_guard lock(fontMutex_);
    inForce_ = SequencerSettings::defaults();
    setHere_ = {};
  }
  settingsFile_ = std::move(settingsFile);
  configured_ = true;
  wav_.reset();
  if (options.output == OutputKind::Offline && !options.wavPath.empty()) {
    wav_ = std::make_shared<SoundFile>();
    wav_->open(options.wavPath, options.soundFileFormat);
  }
}

void Engine::tearDown() {
  if (loader_.joinable()) loader_.join();
  if (fontLoader_.joinable()) fontLoader_.join();
  preread_.reset();
  prereadStamp_.reset();
  rig_.reset();
  loaderStarted_ = false;
}

void Engine::preload(const std::string& songPath) {
  if (loaderStarted_) return;
  loaderStarted_ = true;
  findSettingsPlace();
  prereadStamp_ = songPath.empty() ? std::nullopt : stampOf(songPath);
  loader_ = std::thread([this, options = options_, settingsFile = settingsFile_, wav = wav_,
                         songPath, stamp = prereadStamp_] {
    // Read here, not on the UI thread: the disk may be slow.
    const SettingsRead settings = readSequencerSettings(settingsFile);
    std::string saved;
    EngineOptions building = options;
    {
      std::lock_guard lock(fontMutex_);
      inForce_ = SequencerSettings::defaults();
      inForce_.take(settings);
      inForce_.take(setHere_);
      saved = *inForce_.soundFont;
      if (!building.audioOutput) building.audioOutput = *inForce_.output;
    }
    settingsRead_ = true;
    rig_ = build(building, settingsFile, std::move(saved), wav, renderLock_);
    if (stamp && rig_->ready) preread_ = preread(songPath, *stamp, *rig_, options.wholeSoundFont);
    std::lock_guard lock(fontMutex_);
    const SynthSound* sound = rig_->synth.sound();
    fontState_.inUse = sound ? sound->path() : std::string();
    // A saved choice that cannot be used (a file since deleted, a drive not mounted) leaves
    // the default playing: that is the choice in force, and the saved one is told as refused.
    // The settings file keeps it, for the drive that comes back.
    const bool savedRefused =
        sound && !rig_->onlyChosen && !rig_->chosen.empty() && !rig_->error.empty();
    fontState_.chosen = rig_->onlyChosen || savedRefused ? std::string() : rig_->chosen;
    fontState_.failedPath = savedRefused ? rig_->chosen : std::string();
    fontState_.failure = savedRefused ? rig_->error : std::string();
    if (!settings.unreadable.empty()) {
      fontState_.settingsNotTaken =
          settings.unreadable + (rig_->onlyChosen ? " The default volume is used."
                                                  : " The default SoundFont and volume are used.");
    } else if (savedRefused) {
      fontState_.settingsNotTaken = "The SoundFont that " + settingsFile +
                                    " names cannot be used, so the default plays: " + rig_->error;
    } else {
      fontState_.settingsNotTaken.clear();
    }
  });
}

std::optional<Engine::FileStamp> Engine::stampOf(const std::string& path) {
  return kernel::regularFileStamp(path);
}

std::shared_ptr<const Song> Engine::preread(const std::string& path, const FileStamp& stamp,
                                            Rig& rig, bool wholeFont) {
  ReadResult read = readSongFile(path);
  if (!read.song || stampOf(path) != stamp) return nullptr;
  // The song's sound is cut and its samples read here, while the window is built: the open
  // then finds the sound made for it and keeps it.
  SongNotes notes = songNotes(*read.song, presetsSongCanSelect(*read.song));
  notes.wholeFont = wholeFont;
  const SynthSound* playing = rig.synth.sound();
  if (!playing || !playing->file()) return std::move(read.song);
  std::string cause;
  bool made = false;
  installSound(
      rig,
      [&](std::unique_ptr<SynthSound>& sound) {
        if (made) return false;
        made = true;
        sound = rig.synth.makeSound(playing->file(), notes, cause);
        return sound != nullptr;
      },
      [](const std::function<void()>& exchange) {
        exchange();
        return true;
      });
  return std::move(read.song);
}

void Engine::installSound(Rig& rig, const std::function<bool(std::unique_ptr<SynthSound>&)>& make,
                          const std::function<bool(const std::function<void()>&)>& install) {
  std::unique_ptr<SynthSound> sound;
  std::unique_ptr<SynthSound> previous;
  while (make(sound)) {
    const auto lock = rig.lock();
    std::lock_guard fontLock(fontMutex_);
    if (install([&] { previous = rig.synth.exchangeSound(std::move(sound)); })) break;
  }
  // Freed here, outside the lock: the renderer never waits for the samples to go back.
  previous.reset();
  sound.reset();
  // A SoundFont's samples are many large blocks: hand them back to the system at once rather
  // than keep them in the allocator's free lists.
  ::malloc_trim(0);
}

std::shared_ptr<const Song> Engine::takePrereadSong(const std::string& path) {
  if (!prereadStamp_ || stampOf(path) != prereadStamp_) return nullptr;
  prereadStamp_.reset();
  if (loader_.joinable()) loader_.join();
  return std::move(preread_);
}

bool Engine::waitUntilReady(std::string& error) {
  preload();
  if (loader_.joinable()) loader_.join();
  if (!rig_ || !rig_->ready) {
    error = rig_ ? rig_->error : noSoundFontInstalledCause();
    return false;
  }
  return true;
}

bool Engine::attach(std::shared_ptr<const Song> song, std::string& error) {
  if (!rig_) return false;
  // What the song plays is found, and its sound built and its samples read, before the lock
  // is taken: the renderer plays on meanwhile.
  auto songsNotes = std::make_shared<SongNotes>(song ? songNotes(*song, presetsSongCanSelect(*song))
                                                     : SongNotes{});
  songsNotes->wholeFont = options_.wholeSoundFont;
  std::shared_ptr<const SongNotes> notes = std::move(songsNotes);
  std::shared_ptr<const SoundFontFile> file;
  std::string chosen;
  bool onlyChosen = false;
  {
    std::lock_guard lock(fontMutex_);
    songNotes_ = notes;
    ++songPresetsVersion_;
    const SynthSound* playing = rig_->synth.sound();
    if (playing) file = playing->file();
    chosen = rig_->chosen;
    onlyChosen = rig_->onlyChosen;
  }
  bool attached = false;
  bool playsOn = false;
  installSound(
      *rig_,
      [&](std::unique_ptr<SynthSound>& sound) {
        std::string cause;
        // A file written to, or another under its path, is loaded again from the path.
        const bool stale = file && (file->damagedSinceOpen() || file->replacedSinceOpen());
        {
          // Only the UI thread and, under this lock, the loader change the sound.
          std::lock_guard lock(fontMutex_);
          const SynthSound* playing = rig_->synth.sound();
          playsOn = !stale && playing && playing->file() == file && playing->isCutFor(*notes);
        }
        sound.reset();
        if (!playsOn && file && !stale) sound = rig_->synth.makeSound(file, *notes, cause);
        if (!sound && !playsOn) {
          // The file was written to, replaced or could not be read since it was loaded: it is
          // loaded again from its path as it is now.
          sound = loadPreferredSound(rig_->synth, chosen, onlyChosen, error, defaultSoundFonts(),
                                     notes.get());
        }
        return true;
      },
      [&](const std::function<void()>& exchange) {
        const SynthSound* playing = rig_->synth.sound();
        const std::shared_ptr<const SoundFontFile> now = playing ? playing->file() : nullptr;
        if (now != file) {
          // Another SoundFont was chosen meanwhile: the song's sound is made from that one.
          file = now;
          chosen = rig_->chosen;
          onlyChosen = rig_->onlyChosen;
          return false;
        }
        if (!playsOn) exchange();
        const SynthSound* exchanged = rig_->synth.sound();
        fontState_.inUse = exchanged ? exchanged->path() : std::string();
        if (exchanged) {
          songOpen_ = attached = true;
          openSong_ = song;
          rig_->change([&song, this](Scheduler& scheduler) {
            scheduler.load(std::move(song));
            scheduler.setMutedChannels(options_.mutedChannels);
            scheduler.setSoloChannels(options_.soloChannels);
            scheduler.setLoopPasses(options_.loopPasses);
          });
          loopStartMs_.reset();
          loopEndMs_.reset();
          playAs(inForce_);
        }
        return true;
      });
  return attached;
}

void Engine::detach() {
  // A render goes on after the song's end until its last notes have rung out.
  if (Rig* rig = ready(); rig && rig->output) rig->output->ringOut();
  command([](Scheduler& scheduler) { scheduler.load(nullptr); });
  songOpen_ = false;
  openSong_.reset();
}

void Engine::findSettingsPlace() {
  if (configured_) return;
  settingsFile_ = sequencerSettingsPath();
  configured_ = true;
}

SequencerSettings Engine::settings() const {
  std::lock_guard lock(fontMutex_);
  return inForce_;
}

void Engine::playAs(const SequencerSettings& settings) {
  rig_->setGain(*settings.volume);
  // Straight on the scheduler, not through a change: a change starts again from where the song
  // was heard, which ends the notes sounding.
  Scheduler& scheduler = rig_->scheduler;
  if (scheduler.speed() != *settings.speed) scheduler.setSpeed(*settings.speed);
  scheduler.setTranspose(*settings.transpose);
  scheduler.setRepeat(*settings.repeat == Repeat::Song && options_.repeatsSongs);
  if (auto* audio = dynamic_cast<AudioOutput*>(rig_->output.get()))
    audio->chooseOutput(options_.audioOutput.value_or(*settings.output));
}

void Engine::setSettings(const SequencerSettings& changes, SettingsSaver& saver) {
  findSettingsPlace();
  const SequencerSettings within = changes.withinRange();
  SequencerSettings now;
  {
    // A loader still reading the file does not put its older values over these.
    std::lock_guard lock(fontMutex_);
    setHere_.take(within);
    inForce_.take(within);
    now = inForce_;
  }
  if (Rig* rig = ready()) {
    const auto lock = rig->lock();
    playAs(now);
  }
  if (!settingsFile_.empty()) saver.save(settingsFile_, within);
}

void Engine::setGain(float gain) { setSettings({.volume = gain}, volumeSaver_); }

void Engine::setSpeed(uint32_t speed) { setSettings({.speed = speed}, controlsSaver_); }

void Engine::setTranspose(int semitones) { setSettings({.transpose = semitones}, controlsSaver_); }

void Engine::setRepeat(Repeat repeat) { setSettings({.repeat = repeat}, controlsSaver_); }

void Engine::chooseOutput(const std::string& output) {
  setSettings({.output = output}, controlsSaver_);
}

std::string Engine::outputPlayingInstead() {
  if (loader_.joinable() || !rig_) return {};
  auto* audio = dynamic_cast<AudioOutput*>(rig_->output.get());
  return audio != nullptr ? audio->playingInstead() : std::string();
}

void Engine::setSongWindow(const SongWindowPlace& place) {
  // Nothing the sound plays with: kept and remembered, the synth left alone.
  findSettingsPlace();
  const SequencerSettings within =
      SequencerSettings{.songWindowOpen = place.open, .songWindowSize = place.size}.withinRange();
  {
    std::lock_guard lock(fontMutex_);
    setHere_.take(within);
    inForce_.take(within);
  }
  if (!settingsFile_.empty()) controlsSaver_.save(settingsFile_, within);
}

void Engine::setMutedChannels(uint16_t channels) {
  if (Rig* rig = ready()) {
    const auto lock = rig->lock();
    rig->scheduler.setMutedChannels(channels);
  }
}

void Engine::setSoloChannels(uint16_t channels) {
  if (Rig* rig = ready()) {
    const auto lock = rig->lock();
    rig->scheduler.setSoloChannels(channels);
  }
}

uint16_t Engine::mutedChannels() const {
  const Rig* rig = ready();
  return rig ? rig->scheduler.mutedChannels() : 0;
}

uint16_t Engine::soloChannels() const {
  const Rig* rig = ready();
  return rig ? rig->scheduler.soloChannels() : 0;
}

void Engine::setLoopStart(uint32_t ms) {
  if (!songOpen_) return;
  loopStartMs_ = ms;
  applyLoop();
}

void Engine::setLoopEnd(uint32_t ms) {
  if (!songOpen_) return;
  loopEndMs_ = ms;
  applyLoop();
}

void Engine::clearLoop() {
  loopStartMs_.reset();
  loopEndMs_.reset();
  applyLoop();
}

void Engine::applyLoop() {
  Rig* rig = ready();
  if (!rig || !songOpen_) return;
  std::optional<LoopPoints> loop;
  if (loopStartMs_ && loopEndMs_ && *loopStartMs_ < *loopEndMs_)
    loop = LoopPoints{frameAtMs(*loopStartMs_), frameAtMs(*loopEndMs_)};
  const auto lock = rig->lock();
  // An end the renderer has gone past is met from where the song is heard.
  if (loop && rig->ahead && loop->endFrame <= rig->scheduler.frame()) {
    rig->change([&loop](Scheduler& scheduler) { scheduler.setLoop(loop); });
  } else {
    rig->scheduler.setLoop(loop);
  }
}

LoopState Engine::loopState() const {
  LoopState state;
  const Rig* rig = ready();
  if (!rig || !songOpen_) return state;
  state.startMs = loopStartMs_;
  state.endMs = loopEndMs_;
  state.looping = rig->scheduler.loop().has_value();
  state.songLoopInUse = rig->scheduler.songLoopInUse();
  if (const std::optional<LoopPoints> points = rig->scheduler.songLoopPoints()) {
    state.songStartMs = static_cast<uint32_t>(msAtFrame(points->startFrame));
    state.songEndMs = rig->scheduler.positionMsAt(points->endFrame);
  }
  return state;
}

std::string Engine::rememberChoice(const std::string& file, const std::string& path) {
  {
    std::lock_guard lock(noticeMutex_);
    choiceWriting_ = true;
  }
  controlsSaver_.save(file, {.soundFont = path});
  controlsSaver_.flush();
  // Asked before the notice's lock is taken: the saver tells a failure under its own lock,
  // and that telling takes the notice's.
  std::string error = controlsSaver_.lastError();
  std::lock_guard lock(noticeMutex_);
  choiceWriting_ = false;
  return error;
}

void Engine::saveFailed(const std::string& reason, bool atEnd) {
  if (atEnd) {
    std::fprintf(stderr, "%s: a setting changed is not remembered: %s\n",
                 program_invocation_short_name, reason.c_str());
    return;
  }
  std::lock_guard lock(noticeMutex_);
  if (choiceWriting_) return;
  ++notRemembered_.failures;
  notRemembered_.reason = reason;
}

SettingsNotRemembered Engine::notRemembered() const {
  std::lock_guard lock(noticeMutex_);
  return notRemembered_;
}

void Engine::play(std::optional<uint32_t> fromMs, std::optional<uint32_t> toMs) {
  std::optional<uint64_t> from, to;
  if (fromMs) from = frameAtMs(*fromMs);
  if (toMs) to = frameAtMs(*toMs);
  command([&](Scheduler& scheduler) { scheduler.play(from, to); });
  wakeOutput();
  kernel::logLine(kernel::LogArea::Engine, [&] {
    return "play from " + (fromMs ? std::to_string(*fromMs) + " ms" : std::string("where it is")) +
           (toMs ? " to " + std::to_string(*toMs) + " ms" : std::string());
  });
}

void Engine::stop() {
  command([](Scheduler& scheduler) { scheduler.stop(); });
  kernel::logLine(kernel::LogArea::Engine, [] { return std::string("stop"); });
}

void Engine::pause() {
  command([](Scheduler& scheduler) { scheduler.pause(); });
  kernel::logLine(kernel::LogArea::Engine, [] { return std::string("pause"); });
}

void Engine::resume() {
  command([](Scheduler& scheduler) { scheduler.resume(); });
  wakeOutput();
  kernel::logLine(kernel::LogArea::Engine, [] { return std::string("resume"); });
}

void Engine::seek(uint32_t ms) {
  kernel::logLine(kernel::LogArea::Engine, [&] { return "seek to " + std::to_string(ms) + " ms"; });
  const uint64_t frame = frameAtMs(ms);
  command([frame](Scheduler& scheduler) { scheduler.seek(frame); });
}

void Engine::wakeOutput() {
  if (loader_.joinable() || !rig_ || !rig_->output) return;
  // The device opens again: its thread starts after this store.
  if (audioDeviceAsleep() && rig_->ahead) rig_->ahead->silenceStart(kDeviceStartFrames);
  rig_->output->wake();
}

void Engine::nameSong(const std::string& path) {
  // A render's file carries the title of the song it opens first, before any of its sound.
  if (wav_ && !path.empty()) wav_->setTitle(songTitle(path));
  openSongPath_ = path;
  if (loader_.joinable() || !rig_ || !rig_->output) return;
  rig_->output->nameSong(path);
}

void Engine::advanceOffline(uint32_t ms) {
  if (loader_.joinable() || !rig_ || !rig_->ready || !rig_->output) return;
  rig_->output->advance(ms);
}

uint32_t Engine::positionMs() const {
  const Rig* rig = ready();
  if (!rig) return 0;
  return rig->ahead ? rig->scheduler.positionMsAt(rig->ahead->heard().frame)
                    : rig->scheduler.positionMs();
}

Mode Engine::mode() const {
  const Rig* rig = ready();
  if (!rig) return Mode::NotReady;
  return rig->ahead ? rig->ahead->heard().mode : rig->scheduler.mode();
}

std::string Engine::offlineOutputError() const { return wav_ ? wav_->error() : std::string(); }

std::optional<SongRenderSetup> Engine::songRenderSetup() const {
  const Rig* rig = ready();
  if (!rig || !songOpen_ || !openSong_) return std::nullopt;
  SongRenderSetup setup;
  setup.song = openSong_;
  setup.path = openSongPath_;
  setup.wholeSoundFont = options_.wholeSoundFont;
  setup.mutedChannels = rig->scheduler.mutedChannels();
  setup.soloChannels = rig->scheduler.soloChannels();
  std::lock_guard lock(fontMutex_);
  setup.settings = inForce_;
  const SynthSound* sound = rig->synth.sound();
  if (!sound || !sound->file()) return std::nullopt;
  setup.soundFont = sound->file();
  return setup;
}

OutputKind Engine::activeOutput() const {
  const Rig* rig = ready();
  return rig && rig->output ? rig->output->kind() : options_.output;
}

bool Engine::soundLost() const {
  const Rig* rig = ready();
  return rig && rig->output && rig->output->soundLost();
}

uint64_t Engine::underruns() const {
  const Rig* rig = ready();
  return rig && rig->output ? rig->output->underruns() : 0;
}

bool Engine::audioDeviceAsleep() {
  if (loader_.joinable() || !rig_) return false;
  auto* audio = dynamic_cast<AudioOutput*>(rig_->output.get());
  return audio != nullptr && audio->asleep();
}

void Engine::simulateAudioDeviceFailure() {
  if (loader_.joinable() || !rig_) return;
  if (auto* audio = dynamic_cast<AudioOutput*>(rig_->output.get())) audio->simulateDeviceFailure();
}

}  // namespace brisola::sequencer
