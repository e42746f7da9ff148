#pragma once
// The process-wide engine: one synth with its SoundFont, one scheduler, one output, and the
// one song open on them. The SoundFont file is opened once, on a loader thread, and each open
// plays a cut of it made for its song.
//
// UI thread only, except where a member says otherwise. The renderer takes the engine's lock
// only with try_lock and renders silence while the UI thread holds it: for the microseconds of
// most commands and of an open (the song's sound is built before the lock is taken), the
// milliseconds of a halt (the effects' tails are rendered away).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sequencer/audio_output.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/scheduler.h"
#include "platform/sequencer/song_notes.h"
#include "platform/sequencer/synth.h"

namespace brisola::sequencer {

class Engine {
 public:
  static Engine& instance();
  ~Engine();

  // Takes effect while no song is open; a changed configuration is built on the next use.
  void configure(const EngineOptions& options);
  // Starts the loader thread unless it has started already.
  void preload();
  // Waits for the loader. False when there is no usable SoundFont, with the reason.
  bool waitUntilReady(std::string& reason);

  bool inUse() const { return songOpen_; }
  // Makes 'song' the open one, stopped at 0, playing a cut of the SoundFont made for it (see
  // SynthSound::loadCut) whose samples are read before the engine's lock is taken; the
  // previous song's sound is given back. Call after waitUntilReady(). A SoundFont file that
  // changed since it was loaded is loaded again; false with the cause when it cannot be any
  // more (the engine is then not in use).
  bool attach(std::shared_ptr<const Song> song, std::string& reason);
  // Silences and gives the engine back.
  void detach();

  // Runs 'command' on the scheduler under the engine's lock: when it returns, the renderer
  // has seen its effect.
  template <class Command>
  void command(Command&& command) {
    std::lock_guard lock(renderLock_);
    if (Rig* rig = ready()) command(rig->scheduler);
  }
  // Lock-free readers for the UI thread; null before the engine is ready.
  const Scheduler* scheduler() const {
    const Rig* rig = ready();
    return rig ? &rig->scheduler : nullptr;
  }

  void advanceOffline(uint32_t ms);
  // Makes sure the output runs before playing starts. UI thread.
  void wakeOutput();

  // The SoundFont played with and the choice it comes from. Any thread.
  struct SoundFontState {
    std::string inUse;     // the file playing; empty when there is none
    std::string chosen;    // the choice in force; empty: the system's default
    bool loading = false;  // a choice is still being loaded
    std::string failedPath;
    std::string failure;    // why the last choice (failedPath) was not taken; empty if it was
    uint64_t finished = 0;  // choices finished so far, so that a watcher sees each one once
  };
  SoundFontState soundFontState() const;
  // Loads 'path' (empty: the system's default) on the loader thread while the current sound
  // plays on, then plays on with it from where the song stands (stopped or paused: from the
  // next play) and remembers the choice in the settings file. One that cannot be used leaves
  // the current one playing and is not remembered. A choice made while another still loads
  // replaces it. UI thread.
  void chooseSoundFont(const std::string& path);
  // Waits until no choice is loading (tests and tools).
  void waitForSoundFont();

  // Tests and diagnostics.
  OutputKind activeOutput() const;
  Synth* synth() {
    Rig* rig = ready();
    return rig ? &rig->synth : nullptr;
  }
  // Makes the audio device stop asking for sound, as a failing sound card would.
  void simulateAudioDeviceFailure();
  // Times the output fell behind while a song played (see Output::underruns).
  uint64_t underruns() const;
  // Whether the audio device is closed for idling.
  bool audioDeviceAsleep();

 private:
  Engine() = default;

  // Everything the loader thread builds: synth, SoundFont, scheduler, output.
  struct Rig final : Renderer {
    Rig(std::mutex& lock, int cpuCores) : renderLock(lock), synth(cpuCores), scheduler(synth) {}
    ~Rig() override { output.reset(); }
    bool renderOrSilence(float* left, float* right, size_t frames) override;
    void renderWaiting(float* left, float* right, size_t frames) override;
    bool idle() const override { return scheduler.idle(); }
    bool playing() const override { return scheduler.mode() == Mode::Playing; }

    std::mutex& renderLock;
    Synth synth;
    Scheduler scheduler;
    std::unique_ptr<Output> output;  // built last, destroyed first
    bool ready = false;
    std::string error;
    // What the sound was loaded from, to load it again: written under the engine's lock.
    std::string chosen;
    bool onlyChosen = false;  // named on a command line: no default instead
    std::string settingsFile;
  };

  static std::unique_ptr<Rig> build(EngineOptions options, std::string settingsFile,
                                    std::mutex& lock);
  // The rig once the loader has finished with it; null while it still builds.
  Rig* ready() const { return loader_.joinable() ? nullptr : rig_.get(); }
  void tearDown();
  // The body of the SoundFont loader thread: takes the choices until none is left.
  void loadChosenSoundFonts();
  void finishChoice(const std::string& path, const std::string& inUse, const std::string& failure);

  EngineOptions options_;
  std::string settingsFile_;  // where configure() found the settings file
  bool configured_ = false;
  std::mutex renderLock_;
  std::unique_ptr<Rig> rig_;  // written by the loader thread until it is joined
  std::thread loader_;
  bool loaderStarted_ = false;
  bool songOpen_ = false;

  // SoundFont choices: the pending one and what the loader needs of the open song.
  mutable std::mutex fontMutex_;
  std::thread fontLoader_;
  bool fontLoaderRunning_ = false;
  bool choicePending_ = false;
  std::string pendingChoice_;
  std::shared_ptr<const SongNotes> songNotes_ = std::make_shared<SongNotes>();
  uint64_t songPresetsVersion_ = 0;
  SoundFontState fontState_;
};

}  // namespace brisola::sequencer
