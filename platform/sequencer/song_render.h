#pragma once
// Interface of the sequencer library.
// A render of the song open into a sound file, beside its playing: a synth, a scheduler and a
// limiter of its own on a thread of its own, so the song plays on undisturbed. It sounds as
// the song plays when it starts (its SoundFont, volume, speed, transpose, mute and solo), from the
// song's start to its end, and on until its last notes have rung out; as fast as the
// machine renders, on as many synth threads as the console tool's render.
//
// Threads: made, asked and cancelled on the UI thread; the render runs on its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace brisola::sequencer {

class SongRender {
 public:
  enum class State { Rendering, Finished, Failed, Cancelled };

  // Starts a render of the song open into 'path', of the kind its extension names (see
  // sound_files.h). Null with the reason in 'error' when no song is open, the name names no
  // kind, or the file cannot be made; a file refused is not left behind.
  static std::unique_ptr<SongRender> start(const std::string& path, std::string& error);
  // The file of the song open now, which start() would render; empty when none is.
  static std::string songOpen();
  // Cancels a render still going and waits for its thread.
  ~SongRender();
  SongRender(const SongRender&) = delete;
  SongRender& operator=(const SongRender&) = delete;

  // Stops the render soon and removes its file. Nothing once it has ended.
  void cancel();
  State state() const { return state_.load(std::memory_order_acquire); }
  // How much of the song is rendered, 0 to 1; 1 once it has finished.
  double progress() const { return progress_.load(std::memory_order_relaxed); }
  // Seconds of sound written so far.
  double secondsWritten() const;
  // Failed: why, a sentence naming the file.
  std::string error() const;
  const std::string& path() const { return path_; }

 private:
  struct Job;
  SongRender() = default;
  void run(std::unique_ptr<Job> job);

  std::string path_;
  std::atomic<State> state_{State::Rendering};
  std::atomic<double> progress_{0};
  std::atomic<uint64_t> frames_{0};
  std::atomic<bool> cancelled_{false};
  mutable std::mutex errorMutex_;
  std::string error_;
  std::thread thread_;
};

}  // namespace brisola::sequencer
