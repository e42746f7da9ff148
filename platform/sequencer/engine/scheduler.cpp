#include "platform/sequencer/engine/scheduler.h"

#include <algorithm>
#include <cmath>

namespace brisola::sequencer {

namespace {
constexpr uint64_t kHalfBlock = kBlockFrames / 2;
// FluidSynth 2.3.1 offers no way to clear its reverb and chorus, whose tails ring for a
// second after the voices end: on a halt they are rendered away, unheard (about 6 ms of
// work for 1.5 s of sound with no voices).
constexpr size_t kEffectsDrainFrames = kSampleRate * 3 / 2;
// A tail that stays below half a 16-bit step for 100 ms has died out.
constexpr float kInaudible = 0.5f / 32768.0f;
constexpr size_t kSilentRunFrames = kSampleRate / 10;
}  // namespace

uint64_t frameAtMs(uint32_t ms) { return (static_cast<uint64_t>(ms) * kSampleRate + 999) / 1000; }

uint64_t msAtFrame(uint64_t frame) {
  // frame * 1000 / 44100 without overflow for any frame the clock can reach.
  return frame / kSampleRate * 1000 + frame % kSampleRate * 1000 / kSampleRate;
}

Scheduler::Scheduler(Synth& synth) : synth_(synth) {}

void Scheduler::load(std::shared_ptr<const Song> song) {
  song_ = std::move(song);
  cursor_ = song_ ? song_->makeCursor() : nullptr;
  lengthFrames_ = song_ ? song_->lengthFrames() : 0;
  lengthMs_ = song_ ? song_->lengthMs() : 0;
  noteOnsPerBlock_ = static_cast<size_t>(std::max(1, synth_.polyphony()));
  frame_ = 0;
  endFrame_ = lengthFrames_;
  clockRunning_ = false;
  muted_ = solo_ = 0;
  abLoop_.reset();
  loopsTaken_ = 0;
  mode_ = song_ ? Mode::Stopped : Mode::NotReady;
  publishedLengthFrames_.store(lengthFrames_, std::memory_order_release);
  publishedLengthMs_.store(lengthMs_, std::memory_order_release);
  silenceNow();
  restoreStateAt(0);
  publish();
}

void Scheduler::restoreStateAt(uint64_t frame) {
  stateStale_ = false;
  synth_.reset();
  shift_.clear();
  anchorClock();
  if (!song_) return;
  song_->forEachChaseMessageBefore(
      frame, [this](const TimedMessage& timed) { synth_.send(timed.message); });
  cursor_->seek(frame);
}

void Scheduler::play(std::optional<uint64_t> from, std::optional<uint64_t> to) {
  if (!song_) return;
  if (from) {
    frame_ = std::min(*from, lengthFrames_);
    loopsTaken_ = 0;
  }
  endFrame_ = to ? std::min(*to, lengthFrames_) : lengthFrames_;
  restoreStateAt(frame_);
  if (frame_ >= endFrame_) {
    // Nothing left to play: stopped where it stands.
    mode_ = Mode::Stopped;
    clockRunning_ = false;
  } else {
    mode_ = Mode::Playing;
    clockRunning_ = false;  // starts on the next block boundary
  }
  publish();
}

void Scheduler::halt(Mode mode) {
  if (!song_) return;
  clockRunning_ = false;
  mode_ = mode;
  publish();  // the song no longer plays while its tails are rendered away
  silenceNow();
  restoreStateAt(frame_);
  publish();
}

void Scheduler::silenceNow() {
  synth_.silence();
  shift_.clear();
  if (!mayBeSounding_) {
    quietFrames_ = std::max(quietFrames_, kEffectsDrainFrames);
    return;
  }
  mayBeSounding_ = false;
  // Renders the tails away until they have stayed below half a 16-bit step for a while: most
  // die out long before the limit.
  size_t silentRun = 0;
  for (size_t drained = 0; drained < kEffectsDrainFrames && silentRun < kSilentRunFrames;) {
    const size_t chunk = kBlockFrames - blockPhase_;
    synth_.render(scratchLeft_.data(), scratchRight_.data(), chunk);
    blockPhase_ = 0;
    drained += chunk;
    bool silent = true;
    for (size_t i = 0; i < chunk && silent; ++i)
      silent = std::abs(scratchLeft_[i]) < kInaudible && std::abs(scratchRight_[i]) < kInaudible;
    silentRun = silent ? silentRun + chunk : 0;
  }
  quietFrames_ = kEffectsDrainFrames;
}

void Scheduler::stop() { halt(Mode::Stopped); }

void Scheduler::pause() {
  if (mode_ == Mode::Playing || mode_ == Mode::Paused) halt(Mode::Paused);
}

void Scheduler::resume() {
  if (mode_ != Mode::Paused) return;
  const uint64_t end = endFrame_;
  play(std::nullopt, end);
}

void Scheduler::seek(uint64_t frame) {
  if (!song_) return;
  frame_ = std::min(frame, lengthFrames_);
  loopsTaken_ = 0;
  endFrame_ = lengthFrames_;
  halt(Mode::Stopped);
}

void Scheduler::rewind(uint64_t frame, Mode mode) {
  if (!song_ || mode == Mode::NotReady || (frame == frame_ && mode == mode_)) return;
  frame_ = std::min(frame, lengthFrames_);
  mode_ = mode;
  clockRunning_ = false;  // restarts on the next block boundary
  stateStale_ = true;
  mayBeSounding_ = true;
  quietFrames_ = 0;
  publish();
}

void Scheduler::soundChanged(const std::vector<Synth::SoundingNote>& sounding) {
  // The new sound starts a block of its own.
  blockPhase_ = 0;
  if (stateStale_ || !song_ || mode_ != Mode::Playing) {
    restoreStateAt(frame_);
  } else {
    // The cursor stays where it is, so that the notes sounding get their note-offs; the new
    // sound gets the state of everything sent to the old one (a block takes its messages a
    // little early), and the notes struck again.
    synth_.reset();
    uint64_t next = lengthFrames_ + 1;
    cursor_->peek(next);
    song_->forEachChaseMessageBefore(
        next, [this](const TimedMessage& timed) { synth_.send(timed.message); });
    synth_.strikeAgain(sounding);
  }
  mayBeSounding_ = mode_ == Mode::Playing;
  quietFrames_ = mode_ == Mode::Playing ? 0 : kEffectsDrainFrames;
  publish();
}

void Scheduler::setSpeed(uint32_t speed) {
  speed_ = speed;
  anchorClock();
}

void Scheduler::anchorClock() {
  anchorFrame_ = frame_;
  sinceAnchor_ = 0;
}

uint64_t Scheduler::songFrameAfter(size_t frames) const {
  if (speed_ == kNormalSpeed) return frame_ + frames;
  return anchorFrame_ +
         static_cast<uint64_t>(uint128{sinceAnchor_ + frames} * speed_ / kNormalSpeed);
}

void Scheduler::moveClock(size_t frames) {
  if (speed_ == kNormalSpeed) {
    frame_ += frames;
    return;
  }
  sinceAnchor_ += frames;
  frame_ = songFrameAfter(0);
}

void Scheduler::sendShifted(MidiMessage message) {
  const int channel = message.status & 0x0F;
  const bool drums = message.status < 0xF0 && synth_.playsDrums(channel);
  MidiMessage endFirst;
  const bool send = shift_.apply(message, drums, endFirst);
  if (endFirst.status != 0) synth_.send(endFirst);
  if (send) synth_.send(message);
}

uint16_t Scheduler::silencedChannels() const {
  return static_cast<uint16_t>(muted_ | (solo_ != 0 ? ~solo_ : 0));
}

void Scheduler::setMutedChannels(uint16_t channels) {
  if (!song_) return;
  const uint16_t before = silencedChannels();
  muted_ = channels;
  silencedChanged(before);
}

void Scheduler::setSoloChannels(uint16_t channels) {
  if (!song_) return;
  const uint16_t before = silencedChannels();
  solo_ = channels;
  silencedChanged(before);
}

void Scheduler::silencedChanged(uint16_t before) {
  synth_.releaseChannels(static_cast<uint16_t>(silencedChannels() & ~before));
}

void Scheduler::setLoop(std::optional<LoopPoints> loop) {
  if (loop && (loop->startFrame >= loop->endFrame || loop->endFrame > lengthFrames_)) loop.reset();
  abLoop_ = loop;
  // Set at or before where the song stands: it loops back at once.
  if (abLoop_ && song_ && mode_ == Mode::Playing && frame_ >= abLoop_->endFrame &&
      frame_ >= abLoop_->startFrame) {
    startAgainAt(abLoop_->startFrame);
    publish();
  }
}

bool Scheduler::songLoopInUse() const {
  return song_ && !abLoop_ && song_->loopPoints() && (repeat_ || loopPasses_ > 0);
}

std::optional<LoopPoints> Scheduler::loopAhead() const {
  if (!song_) return std::nullopt;
  std::optional<LoopPoints> loop = abLoop_;
  if (!loop && (repeat_ || loopPasses_ > 0)) {
    // The song's own points; counted passes of a song without them loop it whole.
    loop = song_->loopPoints();
    if (!loop && loopPasses_ > 0) loop = LoopPoints{0, lengthFrames_};
    if (loopPasses_ > 0 && loopsTaken_ + 1 >= loopPasses_) loop.reset();
    // A repeated song without points of its own starts again as it always has.
    if (loop && repeat_ && loopPasses_ == 0 && !song_->loopPoints()) loop.reset();
  }
  if (!loop || frame_ >= loop->endFrame || loop->endFrame > endFrame_) return std::nullopt;
  return loop;
}

uint64_t Scheduler::stopFrame() const {
  const std::optional<LoopPoints> loop = loopAhead();
  return loop ? loop->endFrame : endFrame_;
}

uint64_t Scheduler::outputFramesUntil(uint64_t songFrame) const {
  if (speed_ == kNormalSpeed) return songFrame - frame_;
  // The song reaches 'songFrame' at output ceil((songFrame - anchor) / speed) from the anchor.
  const uint128 ahead = songFrame - std::min(songFrame, anchorFrame_);
  const auto due = static_cast<uint64_t>((ahead * kNormalSpeed + speed_ - 1) / speed_);
  return due > sinceAnchor_ ? due - sinceAnchor_ : 1;
}

void Scheduler::applyMessagesForBlock() {
  // The block about to be rendered starts at frame_: it takes every message nearer to its
  // start than to the next block's. It sounds no more notes than the synth has voices: those
  // beyond would only steal the voices of the ones before.
  const uint64_t blockEnd = std::min(songFrameAfter(kHalfBlock), stopFrame());
  size_t noteOns = 0;
  uint64_t next = 0;
  const uint16_t silenced = silencedChannels();
  while (cursor_->peek(next) && next < blockEnd) {
    const MidiMessage message = cursor_->next().message;
    const bool noteOn = (message.status & 0xF0) == 0x90 && message.data2 != 0;
    // A silenced channel's note-on is left out; its note-off still goes, and finds no note.
    if (noteOn && (silenced >> (message.status & 0x0F) & 1) != 0) continue;
    if (noteOn && ++noteOns == noteOnsPerBlock_) cursor_->dropNoteOnsBefore(blockEnd);
    sendShifted(message);
    mayBeSounding_ = true;
  }
}

void Scheduler::startAgainAt(uint64_t frame) {
  // No note is held over into the new pass: each one ends where the song does. FluidSynth
  // ends the notes in the block it renders next, and a reset before that keeps them sounding:
  // that block is rendered unheard, to the next block boundary. Within a block (a loop's end
  // falls anywhere) the rest of it was rendered already: the next one is rendered too.
  synth_.silence();
  synth_.render(scratchLeft_.data(), scratchRight_.data(), kBlockFrames - blockPhase_);
  if (blockPhase_ != 0) synth_.render(scratchLeft_.data(), scratchRight_.data(), kBlockFrames);
  blockPhase_ = 0;
  frame_ = frame;
  restartFrame_ = frame;
  restoreStateAt(frame);
}

void Scheduler::finish() {
  frame_ = endFrame_;
  clockRunning_ = false;
  mode_ = Mode::Stopped;
  synth_.silence();
}

size_t Scheduler::blocksBeforeNextMessage() const {
  uint64_t next = 0;
  const uint64_t stop = stopFrame();
  const bool hasNext = cursor_->peek(next) && next < stop;
  if (speed_ != kNormalSpeed) {
    // In output frames from the anchor: the song reaches 'next' + 1 at ceil((next + 1 -
    // anchor) / speed), and the message is applied on the first block start B with that
    // output frame < B + 32; the end is reached at ceil((end - anchor) / speed).
    const auto outputAt = [this](uint64_t songFrame) {
      const uint128 ahead = songFrame - std::min(songFrame, anchorFrame_);
      return static_cast<uint64_t>((ahead * kNormalSpeed + speed_ - 1) / speed_);
    };
    uint64_t limit = outputAt(stop);
    if (hasNext) {
      const uint64_t due = outputAt(next + 1);
      limit = std::min(limit, due - std::min(due, kHalfBlock));
    }
    if (limit <= sinceAnchor_) return 1;
    return static_cast<size_t>((limit - sinceAnchor_ + kBlockFrames - 1) / kBlockFrames);
  }
  // The next message is applied on the first block start B with frame < B + 32.
  uint64_t limit = stop;
  if (hasNext) limit = next - std::min(next, kHalfBlock) + 1;
  if (limit <= frame_) return 1;
  return static_cast<size_t>((limit - frame_ + kBlockFrames - 1) / kBlockFrames);
}

void Scheduler::render(float* left, float* right, size_t frames) noexcept {
  if (stateStale_) restoreStateAt(frame_);
  // Stopped or paused with the tails rung out: the synth would only render silence, so it is
  // left alone (its block position with it) and costs nothing while nothing plays.
  if (mode_ != Mode::Playing && quietFrames_ >= kEffectsDrainFrames) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    publish();
    return;
  }
  while (frames > 0) {
    size_t chunk = std::min(frames, kBlockFrames - blockPhase_);
    if (blockPhase_ == 0) {
      if (mode_ == Mode::Playing && !clockRunning_) clockRunning_ = true;
      if (clockRunning_) applyMessagesForBlock();
      // Whole blocks in one call where no message falls due: far cheaper for the synth.
      if (frames >= kBlockFrames) {
        size_t blocks = frames / kBlockFrames;
        if (clockRunning_) blocks = std::min(blocks, blocksBeforeNextMessage());
        chunk = blocks * kBlockFrames;
      }
    }
    // A loop's end is met to the frame, in the middle of a block if it falls there.
    const std::optional<LoopPoints> loop = clockRunning_ ? loopAhead() : std::nullopt;
    if (loop)
      chunk = static_cast<size_t>(std::min<uint64_t>(chunk, outputFramesUntil(loop->endFrame)));
    synth_.render(left, right, chunk);
    left += chunk;
    right += chunk;
    frames -= chunk;
    blockPhase_ = (blockPhase_ + chunk) % kBlockFrames;
    quietFrames_ = clockRunning_ ? 0 : quietFrames_ + chunk;
    if (clockRunning_) {
      moveClock(chunk);
      if (loop && frame_ >= loop->endFrame) {
        if (!abLoop_) ++loopsTaken_;
        startAgainAt(loop->startFrame);
      } else if (frame_ >= endFrame_) {
        if (repeat_ && endFrame_ == lengthFrames_ && lengthFrames_ > 0) {
          startAgainAt(0);
        } else {
          finish();
        }
      }
    }
  }
  publish();
}

void Scheduler::advance(size_t frames) noexcept {
  while (frames > 0) {
    const size_t chunk = std::min(frames, kBlockFrames);
    render(scratchLeft_.data(), scratchRight_.data(), chunk);
    frames -= chunk;
  }
}

uint32_t Scheduler::positionMsAt(uint64_t frame) const {
  const uint32_t lengthMs = publishedLengthMs_.load(std::memory_order_acquire);
  if (frame >= publishedLengthFrames_.load(std::memory_order_acquire)) return lengthMs;
  return static_cast<uint32_t>(std::min<uint64_t>(msAtFrame(frame), lengthMs));
}

void Scheduler::publish() {
  publishedFrame_.store(frame_, std::memory_order_release);
  publishedMode_.store(mode_, std::memory_order_release);
  publishedIdle_.store(mode_ != Mode::Playing && quietFrames_ >= kEffectsDrainFrames,
                       std::memory_order_release);
}

}  // namespace brisola::sequencer
