#include "platform/sequencer/output/null_output.h"

#include <chrono>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

namespace {
using Clock = std::chrono::steady_clock;
constexpr size_t kNullChunkFrames = 256;
// A sound card's buffer: falling further behind than this, a real device would have run dry.
constexpr uint64_t kUnderrunFrames = 1024;
// The silent clock catches up with real time this often while a song plays: fine enough for
// positions read every 50 ms.
constexpr auto kNullWakeInterval = std::chrono::milliseconds(5);
// While nothing plays it only looks now and then; wake() brings it back at once.
constexpr auto kNullIdleInterval = std::chrono::milliseconds(500);
}  // namespace

NullOutput::NullOutput(Renderer& renderer, std::atomic<uint64_t>* underruns)
    : renderer_(renderer), underruns_(underruns ? underruns : &ownUnderruns_) {
  thread_ = std::thread([this] { run(); });
}

NullOutput::~NullOutput() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void NullOutput::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void NullOutput::run() {
  float left[kNullChunkFrames];
  float right[kNullChunkFrames];
  const auto start = Clock::now();
  uint64_t rendered = 0;
  bool resync = false;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    const uint64_t due = static_cast<uint64_t>(elapsed.count()) * kSampleRate / 1000000;
    // Rendering while idle gives silence and changes nothing: the time since the clock last
    // ran goes by unrendered instead, so a song woken up starts now, not in a burst.
    const bool idle = renderer_.idle();
    if (idle || resync) rendered = due;
    resync = false;
    if (!idle) {
      if (due > rendered + kUnderrunFrames && renderer_.playing()) underruns_->fetch_add(1);
      while (rendered + kNullChunkFrames <= due) {
        renderer_.renderWaiting(left, right, kNullChunkFrames);
        rendered += kNullChunkFrames;
      }
    }
    lock.lock();
    wake_.wait_for(lock, idle ? kNullIdleInterval : kNullWakeInterval,
                   [this] { return stopping_ || woken_; });
    resync = idle;
    woken_ = false;
  }
}

}  // namespace brisola::sequencer
