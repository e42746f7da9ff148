#pragma once
// Internal to the sequencer library and its tests.
// The silent clock: the song's time goes on where no sound card plays, on a machine without
// one and while the audio output has lost its device. Threads: see output.h.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/sequencer/output/output.h"
#include "platform/sequencer/output/renderer.h"

namespace brisola::sequencer {

// No sound: a thread that renders in real time and throws the samples away. While nothing
// plays it sleeps, and lets the idle time go by unrendered; wake() starts its clock again.
class NullOutput final : public Output {
 public:
  // Counts its underruns into 'underruns' when given (it must outlive the output).
  explicit NullOutput(Renderer& renderer, std::atomic<uint64_t>* underruns = nullptr);
  ~NullOutput() override;
  OutputKind kind() const override { return OutputKind::Null; }
  void wake() override;
  uint64_t underruns() const override { return underruns_->load(); }

 private:
  void run();

  Renderer& renderer_;
  std::atomic<uint64_t> ownUnderruns_{0};
  std::atomic<uint64_t>* underruns_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool woken_ = false;
  std::thread thread_;
};

}  // namespace brisola::sequencer
