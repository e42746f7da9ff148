#pragma once
// Internal to the sequencer library and its tests.
// Plays one song into the synth, with the samples rendered as its clock: render() and
// advance() move the song on by exactly the frames asked for while playing. Messages are
// applied at the synth's 64-frame block boundary nearest their frame, so an onset is never
// more than half a block off and the clock never drifts.
//
// Threads: the members are grouped by the thread they belong to below; the engine keeps the
// UI thread's and the renderer's apart with its lock.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/sequencer/device_types.h"
#include "platform/sequencer/engine/note_shift.h"
#include "platform/sequencer/engine/synth.h"
#include "platform/sequencer/reader/song.h"
#include "platform/sequencer/reader/tempo_map.h"

namespace brisola::sequencer {

// FluidSynth's rendering block.
constexpr size_t kBlockFrames = 64;

// The first frame at or after 'ms' (so that positionMs of that frame reads 'ms' again).
uint64_t frameAtMs(uint32_t ms);
// Whole milliseconds before 'frame'.
uint64_t msAtFrame(uint64_t frame);

class Scheduler {
 public:
  explicit Scheduler(Synth& synth);

  // ---- UI thread only, under the engine's lock --------------------------------------------------

  // Makes 'song' the one that plays, stopped at frame 0 (null: none). Allocates.
  void load(std::shared_ptr<const Song> song);
  // Starts at 'from' (or where it stands) and stops by itself at 'to' (or the end). The
  // clock starts on the next block boundary of the synth.
  void play(std::optional<uint64_t> from = {}, std::optional<uint64_t> to = {});
  void stop();
  void pause();
  // Continues a paused playback towards the same end; nothing in another mode.
  void resume();
  // Stopped at 'frame', clamped to the length.
  void seek(uint64_t frame);
  // What was rendered after 'frame' was never heard: the song stands at 'frame' in 'mode', as
  // heard, and the synth's state there is restored before anything more is rendered (a
  // command that restores it itself makes that free).
  void rewind(uint64_t frame, Mode mode);
  // The synth plays with another sound (see Synth::exchangeSound): the channel state at the
  // current frame is sent to it again and the song goes on from there, its clock unbroken.
  // 'sounding' are the notes the old sound played (Synth::soundingNotes): while playing they
  // are struck again on the new one and end with the song's own note-offs. Also the SoundFont
  // loader's, under the same lock, as it exchanges the sound.
  void soundChanged(const std::vector<Synth::SoundingNote>& sounding = {});
  // The song's time runs at 'speed' millionths of its own from the current frame on; frames
  // and positions stay the song's own. 'speed' is within kSpeeds: the engine's settings keep
  // it there.
  void setSpeed(uint32_t speed);
  uint32_t speed() const { return speed_; }  // the renderer's too, under the lock
  // Notes struck from now on sound 'semitones' higher (see NoteShift).
  void setTranspose(int semitones) { shift_.setSemitones(semitones); }
  int transpose() const { return shift_.semitones(); }
  // Played to its end, the song starts again from its beginning, within one block.
  void setRepeat(bool repeat) { repeat_ = repeat; }
  // Mute and solo, one bit per MIDI channel (bit 0 the first); a song loaded plays them all.
  // The notes of a muted channel, and while any channel is soloed those of every channel not
  // soloed, are not heard: the notes sounding there end from the next block as their
  // note-offs would end them, and the notes struck there are left out, while everything else
  // the channel is sent (programs, controllers, bend, pedals) reaches the synth, so that it
  // sounds as the song has it when it is heard again, from its next note on. No other channel
  // is touched.
  void setMutedChannels(uint16_t channels);
  void setSoloChannels(uint16_t channels);
  uint16_t mutedChannels() const { return muted_; }
  uint16_t soloChannels() const { return solo_; }
  // The listener's A-B loop, over any loop of the song's own: played to its end, the song
  // goes on from its start with no gap in the sound, the frame after the end's being the
  // start's. The notes sounding end there, and the channels take the state that playing to
  // the start gives (programs, controllers, bend). Taken when the song reaches the end from
  // before it; one set at or before where the song stands loops back at once. A loop that is
  // empty or reaches past the song's end is none. A song loaded has none.
  void setLoop(std::optional<LoopPoints> loop);
  std::optional<LoopPoints> loop() const { return abLoop_; }
  // The song's own loop points (Song::loopPoints) play as its game plays them while the song
  // repeats (setRepeat), or for 'passes' passes in all (0: as the repeat says) and then on to
  // the end; a song without them plays whole that many times. A song loaded keeps the count.
  void setLoopPasses(uint32_t passes) { loopPasses_ = passes; }
  // The song's own loop points are what loops the song now: it carries them, it repeats or
  // counts its passes, and no A-B loop is set.
  bool songLoopInUse() const;
  // The loop points of the song loaded, if it carries any.
  std::optional<LoopPoints> songLoopPoints() const {
    return song_ ? song_->loopPoints() : std::nullopt;
  }

  // ---- audio thread only: whichever thread renders, under the engine's lock ---------------------

  // Renders 'frames' frames into the two channels (either may be the same scratch buffer).
  // Real time: never blocks, never allocates, never logs.
  void render(float* left, float* right, size_t frames) noexcept;
  // Renders and discards.
  // Real time: never blocks, never allocates, never logs.
  void advance(size_t frames) noexcept;
  // Where the song last started again, at its end or a loop's (0 until it has).
  uint64_t restartFrame() const { return restartFrame_; }

  // ---- any thread: atomics published after every render and command -----------------------------

  uint64_t frame() const { return publishedFrame_.load(std::memory_order_acquire); }
  uint32_t positionMs() const { return positionMsAt(frame()); }
  // Whole milliseconds of song time at 'frame', up to the length.
  uint32_t positionMsAt(uint64_t frame) const;
  Mode mode() const { return publishedMode_.load(std::memory_order_acquire); }
  // Nothing plays and the tails have rung out: rendering gives silence.
  bool idle() const { return publishedIdle_.load(std::memory_order_acquire); }

 private:
  void halt(Mode mode);
  // Ends every note and empties the reverb and chorus, so the next frame rendered is silent.
  void silenceNow();
  // Resets the synth and replays the setup before 'frame': the state of a play-through.
  void restoreStateAt(uint64_t frame);
  void applyMessagesForBlock();
  // Whole blocks from frame_ (at least one) that take no message and do not pass the end.
  size_t blocksBeforeNextMessage() const;
  void finish();
  // The song has reached its end, or a loop's, and plays on from 'frame' at once.
  void startAgainAt(uint64_t frame);
  // The loop the song is to follow from where it stands: one it has not yet reached the end
  // of. Loops of no frames are none.
  std::optional<LoopPoints> loopAhead() const;
  // Where the song stops or loops next: the end of the play or the loop's end.
  uint64_t stopFrame() const;
  // Output frames from frame_ until the song stands at 'songFrame' (> frame_).
  uint64_t outputFramesUntil(uint64_t songFrame) const;
  void publish();
  // The frame of the song after 'frames' more of output from frame_.
  uint64_t songFrameAfter(size_t frames) const;
  // Moves the clock on by 'frames' of output.
  void moveClock(size_t frames);
  // Scaled clock: the song stands at anchorFrame_ plus the output since it, times the speed,
  // so no rounding adds up however long it plays.
  void anchorClock();
  void sendShifted(MidiMessage message);
  // The channels whose notes are not heard.
  uint16_t silencedChannels() const;
  // After a change of mute or solo from 'before': the channels newly silenced are released.
  void silencedChanged(uint16_t before);

  Synth& synth_;
  std::shared_ptr<const Song> song_;
  std::unique_ptr<Song::Cursor> cursor_;
  uint64_t frame_ = 0;
  uint64_t endFrame_ = 0;
  uint64_t lengthFrames_ = 0;
  uint32_t lengthMs_ = 0;
  Mode mode_ = Mode::NotReady;
  bool clockRunning_ = false;   // Playing and past the first block boundary
  bool stateStale_ = false;     // rewound: the synth and the cursor are still ahead
  size_t blockPhase_ = 0;       // frames already taken from the synth's current block
  bool mayBeSounding_ = true;   // a note may have reached the synth since the last silenceNow
  size_t quietFrames_ = 0;      // frames rendered since the clock last ran (or the last drain)
  size_t noteOnsPerBlock_ = 1;  // the synth's polyphony
  uint32_t speed_ = kNormalSpeed;
  uint64_t anchorFrame_ = 0;  // the song's frame where the speed last changed or it jumped
  uint64_t sinceAnchor_ = 0;  // output frames since then
  NoteShift shift_;
  bool repeat_ = false;
  uint16_t muted_ = 0;
  uint16_t solo_ = 0;
  std::optional<LoopPoints> abLoop_;
  uint32_t loopPasses_ = 0;
  uint32_t loopsTaken_ = 0;  // times the song's own loop went back since it was loaded
  uint64_t restartFrame_ = 0;
  std::array<float, kBlockFrames> scratchLeft_{};
  std::array<float, kBlockFrames> scratchRight_{};

  std::atomic<uint64_t> publishedFrame_{0};
  std::atomic<Mode> publishedMode_{Mode::NotReady};
  std::atomic<bool> publishedIdle_{false};
  std::atomic<uint32_t> publishedLengthMs_{0};
  std::atomic<uint64_t> publishedLengthFrames_{0};
};

}  // namespace brisola::sequencer
