#pragma once
// The process-wide engine: one synth with its SoundFont, one scheduler, one output, and the
// one song open on them. The SoundFont is loaded once, on a loader thread, and reused by
// every open.
//
// UI thread only, except where a member says otherwise. The renderer takes the engine's lock
// only with try_lock and renders silence while the UI thread holds it: for the microseconds of
// most commands, the milliseconds of a halt (the effects' tails are rendered away) or of an
// open (the song's samples are read).

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/sequencer/audio_output.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/scheduler.h"
#include "platform/sequencer/synth.h"

namespace brisola::sequencer {

class Engine {
 public:
  static Engine& instance();
  ~Engine();

  // Takes effect while no song is open; a changed configuration is built on the next use.
  void configure(const EngineOptions& options);
  // Starts the loader thread unless it has started already. With a 'songPath' the loader also
  // reads that song and the samples it needs, for an open of the same unchanged file.
  void preload(const std::string& songPath = {});
  // The song the loader read, when 'path' is still the file it read (the same file, size and
  // modification time); else null. Taken once.
  std::shared_ptr<const Song> takePrereadSong(const std::string& path);
  // Waits for the loader. False when there is no usable SoundFont, with the reason.
  bool waitUntilReady(std::string& reason);

  bool inUse() const { return songOpen_; }
  // Makes 'song' the open one, stopped at 0, with the samples of every instrument it can
  // select read from the SoundFont (those of the previous song released). Call after
  // waitUntilReady().
  void attach(std::shared_ptr<const Song> song);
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
    Rig(std::mutex& lock, int cpuCores, size_t startFrames)
        : renderLock(lock), deviceStartFrames(startFrames), synth(cpuCores), scheduler(synth) {}
    ~Rig() override { output.reset(); }
    bool renderOrSilence(float* left, float* right, size_t frames) override;
    void renderWaiting(float* left, float* right, size_t frames) override;
    bool idle() const override { return scheduler.idle(); }
    bool playing() const override { return scheduler.mode() == Mode::Playing; }

    std::mutex& renderLock;
    // Frames a freshly opened sound card still gets as silence before the song may start:
    // a sound server mixes a new stream's first frames in late, and drops some of them.
    std::atomic<size_t> deviceStartFrames;
    Synth synth;
    Scheduler scheduler;
    std::unique_ptr<Output> output;  // built last, destroyed first
    bool ready = false;
    std::string error;
  };

  static std::unique_ptr<Rig> build(EngineOptions options, std::mutex& lock);
  // What tells one version of a file from another.
  struct FileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static std::optional<FileStamp> stampOf(const std::string& path);
  // Loader thread: reads the song and keeps its samples loaded; null when the file changed.
  static std::shared_ptr<const Song> preread(const std::string& path, const FileStamp& stamp,
                                             Rig& rig);
  // The rig once the loader has finished with it; null while it still builds.
  Rig* ready() const { return loader_.joinable() ? nullptr : rig_.get(); }
  void tearDown();

  EngineOptions options_;
  std::mutex renderLock_;
  std::unique_ptr<Rig> rig_;  // written by the loader thread until it is joined
  std::thread loader_;
  bool loaderStarted_ = false;
  std::optional<FileStamp> prereadStamp_;  // the file the loader reads, as it was
  std::shared_ptr<const Song> preread_;    // written by the loader thread until it is joined
  bool songOpen_ = false;
};

}  // namespace brisola::sequencer
