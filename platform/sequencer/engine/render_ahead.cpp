#include "platform/sequencer/engine/render_ahead.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

namespace {
using std::chrono::microseconds;
// Nothing to render: it waits for a discard to wake it, and looks now and then regardless.
constexpr microseconds kIdleWait = std::chrono::seconds(1);
// With the ring full it sleeps until about a block below the mark, within these bounds.
constexpr microseconds kShortestWait = std::chrono::milliseconds(1);
constexpr microseconds kLongestWait = std::chrono::milliseconds(20);
// Frames thrown away that the consumer has not skipped yet still take the room (a stalled
// device, until the silent clock takes over): it looks again soon, but not in a tight loop.
constexpr microseconds kNoRoomWait = std::chrono::milliseconds(5);
// A burst ends after the slice that takes it past this, so that the lock is let go now and
// then even when nobody says they wait for it.
constexpr auto kLongestHold = std::chrono::milliseconds(2);
// A burst was cut for a command: the renderer goes on when the command is done, or after this.
constexpr microseconds kCommandWait = std::chrono::milliseconds(5);

// heard_: the song frame, the mode and the low bits of the epoch in one word, so that a
// reader never sees the frame of one state with the mode of another.
constexpr unsigned kEpochBits = 20;
constexpr unsigned kModeBits = 2;
constexpr uint64_t kEpochMask = (uint64_t{1} << kEpochBits) - 1;

uint32_t epochOf(uint64_t packed) { return static_cast<uint32_t>(packed & kEpochMask); }

microseconds durationOf(uint64_t frames) { return microseconds(frames * 1000000 / kSampleRate); }
}  // namespace

RenderAhead::RenderAhead(std::mutex& engineLock, Scheduler& scheduler, float gain)
    : engineLock_(engineLock),
      scheduler_(scheduler),
      left_(kCapacityFrames),
      right_(kCapacityFrames),
      gain_(gain) {
  heard_.store(pack(scheduler.frame(), scheduler.mode(), 0));
  thread_ = std::thread([this] { run(); });
}

RenderAhead::CommandLock::CommandLock(std::mutex& engineLock, RenderAhead* ahead) : ahead_(ahead) {
  if (ahead_) ahead_->commandsWaiting_.fetch_add(1, std::memory_order_acq_rel);
  lock_ = std::unique_lock(engineLock);
}

RenderAhead::CommandLock::~CommandLock() {
  lock_.unlock();
  if (!ahead_) return;
  ahead_->commandsWaiting_.fetch_sub(1, std::memory_order_acq_rel);
  ahead_->nudge();
}

RenderAhead::~RenderAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  nudged_.notify_all();
  thread_.join();
}

uint64_t RenderAhead::pack(uint64_t frame, Mode mode, uint32_t epoch) {
  return frame << (kEpochBits + kModeBits) | static_cast<uint64_t>(mode) << kEpochBits |
         (epoch & kEpochMask);
}

RenderAhead::Heard RenderAhead::heard() const {
  const uint64_t packed = heard_.load(std::memory_order_acquire);
  return {packed >> (kEpochBits + kModeBits),
          static_cast<Mode>((packed >> kEpochBits) & ((1u << kModeBits) - 1))};
}

uint64_t RenderAhead::framesAhead() const {
  const uint64_t read = std::max(read_.load(), flush_.load());
  return write_.load() - read;
}

bool RenderAhead::idle() const { return scheduler_.idle() && framesAhead() == 0; }

void RenderAhead::nudge() {
  {
    std::lock_guard lock(mutex_);
    nudge_ = true;
  }
  nudged_.notify_all();
}

void RenderAhead::discard() {
  const Mode before = heard().mode;
  if ((before == Mode::Playing || before == Mode::Paused) && scheduler_.mode() == Mode::Playing)
    fadeInDone_ = 0;
  leaving_ = false;  // cut with the rest: the consumer fades it out
  if (before == Mode::Playing) cuts_.fetch_add(1, std::memory_order_relaxed);
  flush_.store(write_.load(std::memory_order_relaxed), std::memory_order_release);
  flushes_.fetch_add(1, std::memory_order_release);
  const uint32_t epoch = epoch_.fetch_add(1, std::memory_order_acq_rel) + 1;
  heard_.store(pack(scheduler_.frame(), scheduler_.mode(), epoch), std::memory_order_release);
  nudge();
}

void RenderAhead::consumerChanged() {
  // Without the engine's lock (the watcher never waits for it): a burst pushed meanwhile is
  // the song's next one, and the heard position moves to it with the first frames played.
  const uint64_t write = write_.load(std::memory_order_acquire);
  uint64_t flush = flush_.load(std::memory_order_relaxed);
  while (flush < write && !flush_.compare_exchange_weak(flush, write, std::memory_order_release,
                                                        std::memory_order_relaxed)) {
  }
  queued_.store(0, std::memory_order_relaxed);
  ownBuffer_.store(false, std::memory_order_relaxed);  // until the new one says it has one
  flushes_.fetch_add(1, std::memory_order_release);
  nudge();
}

uint64_t RenderAhead::framesReady() const noexcept {
  ownBuffer_.store(true, std::memory_order_relaxed);
  if (idle()) return UINT64_MAX;  // silence for as long as it is asked
  const uint64_t read =
      std::max(read_.load(std::memory_order_relaxed), flush_.load(std::memory_order_acquire));
  return startSilence_.load(std::memory_order_acquire) +
         (write_.load(std::memory_order_acquire) - read);
}

void RenderAhead::stillQueued(uint64_t frames) noexcept {
  ownBuffer_.store(true, std::memory_order_relaxed);
  queued_.store(frames, std::memory_order_relaxed);
  const uint32_t epoch = epoch_.load(std::memory_order_acquire);
  const uint64_t read = read_.load(std::memory_order_relaxed);
  publishHeard(read - std::min(read, frames), epoch);
}

void RenderAhead::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const microseconds wait = renderSome();
    lock.lock();
    if (wait.count() > 0) nudged_.wait_for(lock, wait, [this] { return stopping_ || nudge_; });
    nudge_ = false;
  }
}

microseconds RenderAhead::renderSome() {
  std::lock_guard lock(engineLock_);
  if (scheduler_.idle()) return kIdleWait;
  const uint64_t write = write_.load(std::memory_order_relaxed);
  const uint64_t read = read_.load(std::memory_order_acquire);
  const uint64_t waiting = write - std::max(read, flush_.load(std::memory_order_relaxed));
  if (waiting >= kAheadFrames)
    return std::clamp(durationOf(waiting - kAheadFrames + kBlockFrames), kShortestWait,
                      kLongestWait);
  // The consumer may still be copying anything after 'read', thrown away or not.
  const uint64_t space = kCapacityFrames - (write - read);
  const bool slotFree =
      burstsPushed_.load(std::memory_order_relaxed) - burstsFreed_.load(std::memory_order_acquire) <
      kBurstSlots;
  if (space < kShortestBurst || !slotFree) return kNoRoomWait;
  // Never longer than what is waiting: rendered faster than real time, a burst is ready
  // before the card has played what was there when it began.
  const uint64_t burst = std::clamp<uint64_t>(waiting / kBlockFrames * kBlockFrames, kShortestBurst,
                                              std::min<uint64_t>(kLongestBurst, space));
  pushBurst(write, static_cast<size_t>(burst));
  return commandWaits() ? kCommandWait : microseconds(0);
}

void RenderAhead::pushBurst(uint64_t write, size_t frames) {
  const uint64_t index = burstsPushed_.load(std::memory_order_relaxed);
  Burst& burst = bursts_[index % kBurstSlots];
  burst.ringStart = write;
  burst.songStart = scheduler_.frame();
  burst.modeStart = scheduler_.mode();
  burst.epoch = epoch_.load(std::memory_order_relaxed);
  burst.gain = gain_.load(std::memory_order_relaxed);
  burst.speed = scheduler_.speed();
  const auto start = std::chrono::steady_clock::now();
  size_t rendered = 0;
  while (rendered < frames) {
    const size_t at = static_cast<size_t>((write + rendered) % kCapacityFrames);
    const size_t slice = std::min({frames - rendered, kSliceFrames, kCapacityFrames - at});
    scheduler_.render(left_.data() + at, right_.data() + at, slice);
    if (fadeInDone_ < kFadeInFrames) fadeIn(at, slice);
    rendered += slice;
    if (commandWaits() || std::chrono::steady_clock::now() - start > kLongestHold) break;
  }
  burst.ringEnd = write + rendered;
  burst.songEnd = scheduler_.frame();
  burst.songRestart = scheduler_.restartFrame();
  burst.modeEnd = scheduler_.mode();
  burstsPushed_.store(index + 1, std::memory_order_release);
  write_.store(write + rendered, std::memory_order_release);
}

void RenderAhead::soundLeaving(Synth& synth) {
  if (scheduler_.mode() != Mode::Playing) return;
  synth.render(leavingLeft_.data(), leavingRight_.data(), kFadeInFrames);
  leaving_ = true;
  fadeInDone_ = 0;
}

void RenderAhead::fadeIn(size_t at, size_t frames) {
  for (size_t i = 0; i < frames && fadeInDone_ < kFadeInFrames; ++i, ++fadeInDone_) {
    // A raised cosine from 0 to 1, and the sound leaving on the one from 1 to 0.
    const double x = static_cast<double>(fadeInDone_ + 1) / static_cast<double>(kFadeInFrames + 1);
    const auto gain = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
    left_[at + i] *= gain;
    right_[at + i] *= gain;
    if (leaving_) {
      left_[at + i] += leavingLeft_[fadeInDone_] * (1.0f - gain);
      right_[at + i] += leavingRight_[fadeInDone_] * (1.0f - gain);
    }
  }
  if (fadeInDone_ >= kFadeInFrames) leaving_ = false;
}

bool RenderAhead::renderOrSilence(float* left, float* right, size_t frames) noexcept {
  // The song waits, unheard, while the card starts.
  if (const size_t starting = startSilence_.load(std::memory_order_acquire); starting > 0) {
    std::memset(left, 0, frames * sizeof(float));
    std::memset(right, 0, frames * sizeof(float));
    startSilence_.store(starting > frames ? starting - frames : 0, std::memory_order_release);
    return true;
  }
  // The epoch first: a consumer that sees a discard sees what it threw away.
  const uint32_t flushes = flushes_.load(std::memory_order_acquire);
  const uint32_t epoch = epoch_.load(std::memory_order_acquire);
  const uint32_t cuts = cuts_.load(std::memory_order_relaxed);
  const uint64_t taken = read_.load(std::memory_order_relaxed);
  const uint64_t flush = flush_.load(std::memory_order_acquire);
  uint64_t read = std::max(taken, flush);
  // A command cut the song heard playing: what was to be taken next is played once more,
  // fading out. The producer never writes over what lies after 'taken' before read_ moves on,
  // so the fade is played in this one call or not at all.
  if (cuts != seenCuts_) {
    seenCuts_ = cuts;
    if (!ownBuffer_.load(std::memory_order_relaxed) && frames >= kFadeInFrames &&
        taken + kFadeInFrames <= flush) {
      fadeFrom_ = taken;
      fadeDone_ = 0;
    }
  }
  const size_t faded = fadeDone_ < kFadeInFrames ? fadeOut(left, right, frames) : 0;
  const uint64_t write = write_.load(std::memory_order_acquire);
  const size_t take = static_cast<size_t>(std::min<uint64_t>(frames - faded, write - read));
  copyOut(read, left + faded, right + faded, take);
  std::memset(left + faded + take, 0, (frames - faded - take) * sizeof(float));
  std::memset(right + faded + take, 0, (frames - faded - take) * sizeof(float));
  limiter_.process(left, right, frames);
  read += take;
  if (take > 0) {
    const uint64_t queued = queued_.load(std::memory_order_relaxed);
    publishHeard(read - std::min(read, queued), epoch);
  }
  read_.store(read, std::memory_order_release);
  // Right after a flush the ring is empty until the first burst: that is no underrun.
  const bool ranDry = faded + take < frames && playedFlushes_ == flushes;
  if (take > 0) playedFlushes_ = flushes;
  return !ranDry;
}

size_t RenderAhead::fadeOut(float* left, float* right, size_t frames) {
  size_t done = 0;
  for (; done < frames && fadeDone_ < kFadeInFrames; ++done, ++fadeDone_) {
    const size_t at = static_cast<size_t>((fadeFrom_ + fadeDone_) % kCapacityFrames);
    // A raised cosine from 1 to 0.
    const double x = static_cast<double>(fadeDone_ + 1) / static_cast<double>(kFadeInFrames + 1);
    const auto gain = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * x));
    left[done] = left_[at] * gain;
    right[done] = right_[at] * gain;
  }
  return done;
}

void RenderAhead::copyOut(uint64_t read, float* left, float* right, size_t frames) {
  const uint64_t pushed = burstsPushed_.load(std::memory_order_acquire);
  const float gain = gain_.load(std::memory_order_relaxed);
  // Bursts before the one heard may already hold another burst.
  uint64_t index = std::max(burstRead_, burstHeard_);
  for (size_t done = 0; done < frames;) {
    const uint64_t from = read + done;
    while (index + 1 < pushed && bursts_[index % kBurstSlots].ringEnd <= from) ++index;
    const Burst& burst = bursts_[index % kBurstSlots];
    const size_t at = static_cast<size_t>(from % kCapacityFrames);
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(
        {frames - done, kCapacityFrames - at, std::max(burst.ringEnd, from + 1) - from}));
    std::memcpy(left + done, left_.data() + at, piece * sizeof(float));
    std::memcpy(right + done, right_.data() + at, piece * sizeof(float));
    if (burst.gain != gain && burst.gain > 0.0f) {
      const float scale = gain / burst.gain;
      for (size_t i = done; i < done + piece; ++i) {
        left[i] *= scale;
        right[i] *= scale;
      }
    }
    done += piece;
  }
  burstRead_ = index;
}

void RenderAhead::renderWaiting(float* left, float* right, size_t frames) {
  renderOrSilence(left, right, frames);
}

void RenderAhead::publishHeard(uint64_t read, uint32_t epoch) {
  // What is heard moves on through the ring, never back: a consumer's word on its buffer may
  // lag behind (a buffer thrown away a moment ago still counted in it).
  read = std::max(read, heardAt_);
  heardAt_ = read;
  const uint64_t pushed = burstsPushed_.load(std::memory_order_acquire);
  while (burstHeard_ < pushed && bursts_[burstHeard_ % kBurstSlots].ringEnd < read) ++burstHeard_;
  burstsFreed_.store(burstHeard_, std::memory_order_release);
  if (burstHeard_ >= pushed) return;
  const Burst& burst = bursts_[burstHeard_ % kBurstSlots];
  if (burst.epoch != epoch || read <= burst.ringStart) return;
  // Within a burst the song moves with the frames, up to where it stood at the burst's end.
  // At another speed the song moves by the speed with each frame played.
  const auto songFrames = [&burst](uint64_t frames) {
    return burst.speed == kNormalSpeed
               ? frames
               : static_cast<uint64_t>(uint128{frames} * burst.speed / kNormalSpeed);
  };
  const uint64_t played = songFrames(read - burst.ringStart);
  const uint64_t moved = burst.songEnd - burst.songStart;
  uint64_t packed = pack(burst.songStart + std::min(played, moved),
                         played >= moved ? burst.modeEnd : burst.modeStart, epoch);
  if (burst.songEnd < burst.songStart) {
    // The song started again within the burst (from its end, or a loop's): it stands as far
    // before the burst's end as there are frames left to play, or still before the end.
    const uint64_t left = songFrames(burst.ringEnd - read);
    packed = pack(left <= burst.songEnd - std::min(burst.songEnd, burst.songRestart)
                      ? burst.songEnd - left
                      : burst.songStart + played,
                  burst.modeEnd, epoch);
  }
  uint64_t current = heard_.load(std::memory_order_relaxed);
  // A discard since this callback began has the last word.
  while (epochOf(current) == (epoch & kEpochMask) && current != packed &&
         !heard_.compare_exchange_weak(current, packed, std::memory_order_release,
                                       std::memory_order_relaxed)) {
  }
}

}  // namespace brisola::sequencer
