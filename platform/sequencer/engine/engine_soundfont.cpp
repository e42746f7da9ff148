// Choosing the engine's SoundFont while it runs: the new sound is built on a loader thread of
// its own while the old one plays on, and exchanged under the engine's lock.

#include <filesystem>

#include "platform/kernel/diagnostics.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/engine/preferred_sound.h"

namespace brisola::sequencer {

namespace {
// The file a choice would load first: the one chosen, or the default installed.
std::string candidateFor(const std::string& chosen) {
  if (!chosen.empty()) return chosen;
  for (const std::string& candidate : defaultSoundFonts()) {
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return {};
}
}  // namespace

Engine::SoundFontState Engine::soundFontState() const {
  std::lock_guard lock(fontMutex_);
  return fontState_;
}

void Engine::chooseSoundFont(const std::string& path) {
  std::string reason;
  if (!waitUntilReady(reason)) {
    // Nothing plays, so there is nothing to keep playing: the engine is built again, with
    // the choice remembered when it loads.
    Synth probe;
    std::string cause;
    std::unique_ptr<SynthSound> sound = loadPreferredSound(probe, path, !path.empty(), cause);
    std::string settingsError;
    if (sound && !songOpen_) {
      // This whole road waits for a SoundFont to load on this thread; the write is the least
      // of it. The choice holds for the rebuilt engine also when the file refuses it.
      settingsError = rememberChoice(settingsFile_, path);
      {
        std::lock_guard lock(fontMutex_);
        setHere_.soundFont = inForce_.soundFont = path;
      }
      sound.reset();
      tearDown();
      preload();
      waitUntilReady(reason);
    }
    std::lock_guard lock(fontMutex_);
    fontState_.failedPath = sound || !cause.empty() ? path : std::string();
    fontState_.failure = cause;
    fontState_.notRemembered = settingsError;
    ++fontState_.finished;
    return;
  }
  {
    std::lock_guard lock(fontMutex_);
    pendingChoice_ = path;
    choicePending_ = true;
    fontState_.loading = true;
    if (fontLoaderRunning_) return;  // it takes this one when the current load ends
    fontLoaderRunning_ = true;
  }
  if (fontLoader_.joinable()) fontLoader_.join();
  fontLoader_ = std::thread([this] { loadChosenSoundFonts(); });
}

void Engine::waitForSoundFont() {
  // Only the UI thread starts or joins the loader.
  if (fontLoader_.joinable()) fontLoader_.join();
}

void Engine::finishChoice(const std::string& path, const std::string& inUse,
                          const std::string& failure, const std::string& notRemembered) {
  {
    std::lock_guard lock(fontMutex_);
    fontState_.notRemembered = notRemembered;
    if (!inUse.empty()) {
      fontState_.inUse = inUse;
      fontState_.chosen = path;
    }
    fontState_.failedPath = failure.empty() ? std::string() : path;
    fontState_.failure = failure;
    ++fontState_.finished;
  }
  kernel::logLine(kernel::LogArea::Engine, [&] {
    if (!failure.empty())
      return "SoundFont not changed to " + (path.empty() ? "the default" : path) + ": " + failure;
    return "SoundFont changed to " + inUse +
           (notRemembered.empty() ? std::string() : " (not remembered: " + notRemembered + ")");
  });
}

void Engine::holdChoice(Rig& rig, const std::string& path) {
  rig.chosen = path;
  rig.onlyChosen = false;
  setHere_.soundFont = inForce_.soundFont = path;
}

void Engine::loadChosenSoundFonts() {
  Rig& rig = *rig_;  // built and stays: tearDown() joins this thread first
  while (std::optional<Choice> choice = nextChoice()) {
    std::string inUse, cause;
    if (!keepPlaying(rig, choice->path, inUse) && !exchangeFor(rig, *choice, inUse, cause))
      continue;  // a later choice replaces this one unheard
    if (inUse.empty()) {
      finishChoice(choice->path, {}, cause, {});
    } else {
      finishChoice(choice->path, inUse, {}, rememberChoice(rig.settingsFile, choice->path));
    }
  }
}

std::optional<Engine::Choice> Engine::nextChoice() {
  std::lock_guard lock(fontMutex_);
  if (!choicePending_) {
    fontLoaderRunning_ = false;
    fontState_.loading = false;
    return std::nullopt;
  }
  choicePending_ = false;
  return Choice{pendingChoice_, songNotes_, songPresetsVersion_};
}

bool Engine::keepPlaying(Rig& rig, const std::string& path, std::string& inUse) {
  std::shared_ptr<const SoundFontFile> playing;
  {
    std::lock_guard lock(fontMutex_);
    if (const SynthSound* sound = rig.synth.sound()) playing = sound->file();
  }
  if (!playing || playing->damagedSinceOpen() || !playing->isFileAt(candidateFor(path)))
    return false;
  const auto renderLock = rig.lock();
  std::lock_guard lock(fontMutex_);
  holdChoice(rig, path);
  inUse = playing->path();
  return true;
}

bool Engine::exchangeFor(Rig& rig, Choice& choice, std::string& inUse, std::string& cause) {
  // The new font is cut to the open song as the song's open cuts the current one.
  std::unique_ptr<SynthSound> sound = loadPreferredSound(
      rig.synth, choice.path, !choice.path.empty(), cause, defaultSoundFonts(), choice.notes.get());
  if (!sound) return true;
  {
    std::lock_guard lock(fontMutex_);
    if (choicePending_) return false;
  }
  // The song may change while the samples load: the exchange waits for the new sound to be cut
  // to the song that is open at that moment.
  bool loaded = true;
  installSound(
      rig,
      [&](std::unique_ptr<SynthSound>& slot) {
        if (loaded) {
          loaded = false;
          slot = std::move(sound);
          return true;
        }
        std::unique_ptr<SynthSound> recut = rig.synth.makeSound(slot->file(), *choice.notes, cause);
        if (!recut) return false;
        slot = std::move(recut);
        return true;
      },
      [&](const std::function<void()>& exchange) {
        if (choice.version != songPresetsVersion_) {
          choice.notes = songNotes_;
          choice.version = songPresetsVersion_;
          return false;
        }
        // The new sound takes over where the renderer stands, not where the song is heard:
        // what it rendered with the old one plays out first, and the notes sounding go on
        // with the new one, so that the change is heard without a gap, the old sound fading
        // into the new.
        const std::vector<Synth::SoundingNote> sounding = rig.synth.soundingNotes();
        if (rig.ahead) rig.ahead->soundLeaving(rig.synth);
        exchange();
        rig.scheduler.soundChanged(sounding);
        holdChoice(rig, choice.path);
        inUse = rig.synth.sound()->path();
        return true;
      });
  return true;  // with no font in use when the song changed and the new one could not be cut to it
}

}  // namespace brisola::sequencer
