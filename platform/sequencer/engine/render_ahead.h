#pragma once
// Internal to the sequencer library and its tests.
// Renders the song ahead of the sound card, in large bursts on a thread of its own, into a
// ring the card's callback only copies out of: the synth costs far less in long calls than in
// the card's short periods. Within a burst the scheduler still splits the render at every
// message's own 64-frame block, so a burst never moves an onset.
//
// What is rendered ahead is not yet heard. The position and mode it reports are those of the
// frames the card has taken (heard()), and a command that changes the song throws away what
// was rendered ahead of it (discard()), so that a stop or a seek is heard within one period.
//
// A song heard playing or paused that goes on playing after a command fades in over
// kFadeInFrames, rather than starting mid-waveform in one sample. What a command cuts fades
// out over as many frames: a consumer with a buffer of its own fades it there (the sound
// server's stream does, from where its sink plays); for one without, the ring plays what it
// would have taken next once more, fading out, before the new state. Where the
// synth's sound is exchanged while the song plays, the old sound fades out into the new over
// as many frames (soundLeaving()).
//
// A burst is rendered in slices, and ends early once a command waits for the engine's lock or
// the burst has held the lock for long: a command waits for one slice, never a whole burst.
//
// Threads: the ring has one producer, the render thread, which renders and pushes under the
// engine's lock, and one consumer at a time, the sound card's callback or the silent clock
// that stands in for it; the consumer never waits, never allocates. The members are grouped
// below by the thread they belong to; the render thread's are private.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sequencer/engine/limiter.h"
#include "platform/sequencer/engine/scheduler.h"
#include "platform/sequencer/output/renderer.h"

namespace brisola::sequencer {

class RenderAhead final : public Renderer {
 public:
  // How far ahead it renders, and the longest single call into the scheduler.
  static constexpr size_t kAheadFrames = 4096;
  static constexpr size_t kCapacityFrames = 8192;
  static constexpr size_t kLongestBurst = 4096;
  // After a discard the ring is empty: the first bursts are short, so that the card hears the
  // new state within a period, and each is at most as long as what is already waiting.
  static constexpr size_t kShortestBurst = 256;
  // Between two slices of a burst the renderer looks for a waiting command.
  static constexpr size_t kSliceFrames = 256;
  // The fade-in after a command that plays on: 4 ms.
  static constexpr size_t kFadeInFrames = 176;

  // ---- any thread but the renderer: the engine's owner and the loaders --------------------------

  // Taken by every thread but the renderer that needs the engine's lock while this renders:
  // the burst being rendered ends at its next slice, and the renderer lets the lock go and
  // waits until the holder is done.
  class CommandLock {
   public:
    CommandLock(std::mutex& engineLock, RenderAhead* ahead);
    ~CommandLock();
    CommandLock(const CommandLock&) = delete;
    CommandLock& operator=(const CommandLock&) = delete;

   private:
    RenderAhead* ahead_;
    std::unique_lock<std::mutex> lock_;
  };

  // 'engineLock' guards 'scheduler'; both outlive this. 'gain' is the synth's (see setGain).
  RenderAhead(std::mutex& engineLock, Scheduler& scheduler, float gain);
  ~RenderAhead() override;

  // ---- UI thread only, under the engine's lock --------------------------------------------------

  // Runs 'command' on the scheduler set back to where the song was heard (the scheduler
  // itself stands ahead, where it rendered up to), then throws away what was rendered ahead,
  // so that the song is heard to stand where the command left it from the card's next period
  // on.
  template <class Command>
  void change(Command&& command) {
    const Heard now = heard();
    scheduler_.rewind(now.frame, now.mode);
    command(scheduler_);
    discard();
  }
  // After the scheduler changed: what was rendered ahead is never played, and the song is
  // heard to stand where the scheduler stands now. A song heard playing or paused that plays
  // now fades in.
  void discard();
  // Just before the synth's sound is exchanged while the song plays: what the old sound plays
  // next is rendered now (kFadeInFrames, the song's clock unmoved), and mixed, fading out,
  // into the first frames rendered with the new sound, which fade in.
  void soundLeaving(Synth& synth);
  // With the synth's gain: what is rendered ahead is played at the new gain at once, scaled
  // as it is copied out.
  void setGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }

  // ---- audio thread only: the one consumer at a time --------------------------------------------

  // The sound card's callback: copies what is rendered, silence where nothing is. False when
  // the ring ran dry while it was being played from (an underrun).
  // Real time: never blocks, never allocates, never logs.
  bool renderOrSilence(float* left, float* right, size_t frames) noexcept override;
  // The silent clock's side: the same, the frames thrown away by the caller.
  // Real time: never blocks, never allocates, never logs.
  void renderWaiting(float* left, float* right, size_t frames) override;
  // A consumer with a buffer of its own takes no more than is rendered, throws its buffer
  // away at every discard, and says how much of what it took is not heard yet: the song is
  // heard to stand where the frames leaving that buffer were rendered.
  // Real time: never blocks, never allocates, never logs.
  uint64_t framesReady() const noexcept override;
  uint32_t discards() const noexcept override { return flushes_.load(std::memory_order_acquire); }
  void stillQueued(uint64_t frames) noexcept override;

  // ---- any thread -------------------------------------------------------------------------------

  struct Heard {
    uint64_t frame = 0;
    Mode mode = Mode::NotReady;
  };
  // Where the song stands in what the card has played.
  Heard heard() const;
  bool idle() const override;
  bool playing() const override { return heard().mode == Mode::Playing; }
  // Another consumer plays from now on: what the previous one left unplayed is thrown away
  // rather than played late; the song goes on from what was rendered. The audio watcher's.
  // Real time: never blocks, never allocates, never logs.
  void consumerChanged() override;
  // A freshly opened sound card gets 'frames' of silence before the song goes on: a sound
  // server mixes a new stream's first frames in late, and drops some of them.
  void silenceStart(size_t frames) { startSilence_.store(frames, std::memory_order_release); }
  // Rendered and not yet played (tests).
  uint64_t framesAhead() const;

 private:
  // One burst as the scheduler rendered it: where it lies in the ring and the song.
  struct Burst {
    uint64_t ringStart = 0;
    uint64_t ringEnd = 0;
    uint64_t songStart = 0;
    uint64_t songEnd = 0;
    uint64_t songRestart = 0;  // where the song started again, when it did within the burst
    Mode modeStart = Mode::NotReady;
    Mode modeEnd = Mode::NotReady;
    uint32_t epoch = 0;
    float gain = 1.0f;              // the synth's when it was rendered
    uint32_t speed = kNormalSpeed;  // the song's frames per frame rendered, in millionths
  };
  // Bursts are at least kShortestBurst long: far more slots than the ring can hold bursts.
  static constexpr size_t kBurstSlots = 256;

  void run();
  // Renders one burst when the ring needs one; returns how long it may wait before the next.
  std::chrono::microseconds renderSome();
  // Renders up to 'frames' in slices and pushes what it rendered as one burst.
  void pushBurst(uint64_t write, size_t frames);
  bool commandWaits() const { return commandsWaiting_.load(std::memory_order_acquire) > 0; }
  // The consumer's: plays on the fade-out of what a cut left, into up to 'frames'; the frames
  // it filled.
  size_t fadeOut(float* left, float* right, size_t frames);
  // Copies 'frames' frames from the ring at 'read', each burst at the gain now in force.
  void copyOut(uint64_t read, float* left, float* right, size_t frames);
  // The song's position at ring frame 'at' (the next frame to be heard), in the bursts of
  // 'epoch'.
  void publishHeard(uint64_t at, uint32_t epoch);
  void nudge();
  static uint64_t pack(uint64_t frame, Mode mode, uint32_t epoch);
  // Fades in the 'frames' frames rendered at ring frame 'at', as far as a fade-in is left.
  void fadeIn(size_t at, size_t frames);

  std::mutex& engineLock_;
  Scheduler& scheduler_;
  // Under the engine's lock: frames of the fade-in rendered, and the old sound's last frames
  // at an exchange (see soundLeaving).
  size_t fadeInDone_ = kFadeInFrames;
  std::array<float, kFadeInFrames> leavingLeft_{};
  std::array<float, kFadeInFrames> leavingRight_{};
  bool leaving_ = false;
  std::vector<float> left_;
  std::vector<float> right_;
  std::array<Burst, kBurstSlots> bursts_{};

  // Written by the producer under the engine's lock.
  std::atomic<uint64_t> write_{0};  // frames pushed
  std::atomic<uint64_t> burstsPushed_{0};
  std::atomic<uint32_t> epoch_{0};  // discards so far
  // Any side.
  std::atomic<uint32_t> flushes_{0};  // discards and changes of consumer so far
  std::atomic<uint64_t> flush_{0};    // frames before this are never played
  // Written by the consumer.
  std::atomic<uint64_t> read_{0};         // frames taken
  std::atomic<uint64_t> burstsFreed_{0};  // bursts whose slots the producer may reuse
  // Any side: frame, mode and the epoch they belong to.
  std::atomic<uint64_t> heard_{0};
  std::atomic<float> gain_{1.0f};
  std::atomic<size_t> startSilence_{0};       // counted down by the consumer only
  std::atomic<uint64_t> queued_{0};           // taken, not yet heard: the consumer's say
  std::atomic<uint32_t> commandsWaiting_{0};  // CommandLocks waiting for or holding the lock
  // Discards of a song heard playing, which a consumer fades out (written before the epoch).
  std::atomic<uint32_t> cuts_{0};
  // The consumer keeps a buffer of its own and fades out there: it asks what is ready to take,
  // and says what it still holds.
  mutable std::atomic<bool> ownBuffer_{false};
  // The consumer's own.
  uint64_t burstRead_ = 0;               // the burst the next frame is copied from
  uint64_t burstHeard_ = 0;              // the burst the next frame is heard from; the first kept
  uint64_t heardAt_ = 0;                 // the ring frame heard next
  uint32_t playedFlushes_ = UINT32_MAX;  // flushes_ when it last played rendered frames
  uint32_t seenCuts_ = 0;                // cuts_ as it last saw it
  uint64_t fadeFrom_ = 0;                // the ring frame a fade-out plays from
  size_t fadeDone_ = kFadeInFrames;      // frames of it played; kFadeInFrames: none under way
  Limiter limiter_;                      // after the gain: what the card plays never clips

  std::mutex mutex_;
  std::condition_variable nudged_;
  bool nudge_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace brisola::sequencer
