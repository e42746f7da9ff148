#pragma once
// A song built in a test from messages stamped with frames: the scheduler's input without the
// file reader. Sorts each frame's messages into playing order (by FrameRank, the order given)
// and keeps sysex bytes alive. Beside it, a song of chords that the device's tests play.

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer::testing {

class TestSong final : public Song {
 public:
  TestSong& at(uint64_t frame, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0) {
    MidiMessage message;
    message.status = status;
    message.data1 = data1;
    message.data2 = data2;
    messages_.push_back({frame, message});
    return *this;
  }
  TestSong& sysexAt(uint64_t frame, std::vector<uint8_t> bytes) {
    sysex_.push_back(std::move(bytes));
    MidiMessage message;
    message.status = 0xF0;
    message.sysex = sysex_.back().data();
    message.sysexLength = static_cast<uint32_t>(sysex_.back().size());
    messages_.push_back({frame, message});
    return *this;
  }
  TestSong& length(uint64_t frames) {
    length_ = frames;
    return *this;
  }
  // The loop points the song carries (as the reader finds them in a file).
  TestSong& loop(uint64_t start, uint64_t end) {
    loop_ = LoopPoints{start, end};
    return *this;
  }
  // Puts the messages in playing order; call once after the last at().
  std::shared_ptr<const TestSong> done() {
    std::stable_sort(messages_.begin(), messages_.end(), [](const auto& a, const auto& b) {
      return a.frame != b.frame ? a.frame < b.frame : frameRank(a.message) < frameRank(b.message);
    });
    if (!messages_.empty()) length_ = std::max(length_, messages_.back().frame);
    return std::make_shared<const TestSong>(std::move(*this));
  }

  uint64_t lengthFrames() const override { return length_; }
  uint32_t lengthMs() const override {
    return static_cast<uint32_t>((length_ * 1000 + kSampleRate / 2) / kSampleRate);
  }
  uint32_t trackCount() const override { return 1; }
  std::optional<LoopPoints> loopPoints() const override { return loop_; }
  const std::vector<TimedMessage>& messages() const { return messages_; }

  std::unique_ptr<Cursor> makeCursor() const override {
    return std::make_unique<ListCursor>(messages_);
  }

 protected:
  void visitSetupBefore(uint64_t frame, SetupThunk thunk, void* context) const override {
    for (const TimedMessage& timed : messages_) {
      if (timed.frame >= frame) break;
      const uint8_t kind = timed.message.status & 0xF0;
      if (kind != 0x80 && kind != 0x90) thunk(context, timed);
    }
  }

 private:
  class ListCursor final : public Cursor {
   public:
    explicit ListCursor(const std::vector<TimedMessage>& messages) : messages_(messages) {}
    void seek(uint64_t frame) noexcept override {
      index_ = std::lower_bound(messages_.begin(), messages_.end(), frame,
                                [](const TimedMessage& m, uint64_t f) { return m.frame < f; }) -
               messages_.begin();
      dropBefore_ = 0;
    }
    // The note-offs of the dropped notes still come: a list has no link between the two.
    void dropNoteOnsBefore(uint64_t frame) noexcept override {
      dropBefore_ = frame;
      skipDropped();
    }
    bool peek(uint64_t& frame) const noexcept override {
      if (index_ >= messages_.size()) return false;
      frame = messages_[index_].frame;
      return true;
    }
    TimedMessage next() noexcept override {
      TimedMessage message = messages_[index_++];
      skipDropped();
      return message;
    }

   private:
    void skipDropped() {
      while (index_ < messages_.size() && messages_[index_].frame < dropBefore_ &&
             (messages_[index_].message.status & 0xF0) == 0x90 &&
             messages_[index_].message.data2 != 0)
        ++index_;
    }

    const std::vector<TimedMessage>& messages_;
    size_t index_ = 0;
    uint64_t dropBefore_ = 0;
  };

  std::vector<TimedMessage> messages_;
  std::deque<std::vector<uint8_t>> sysex_;  // deque: pointers into it stay valid
  uint64_t length_ = 0;
  std::optional<LoopPoints> loop_;
};

// A chord every quarter second on a few channels, for 'seconds'.
inline std::shared_ptr<const TestSong> chords(uint32_t seconds) {
  TestSong song;
  for (uint64_t frame = 0; frame < seconds * 44100ull; frame += 11025) {
    for (uint8_t channel = 0; channel < 4; ++channel) {
      song.at(frame, 0x90 | channel, 60 + channel * 4, 90);
      song.at(frame + 9000, 0x80 | channel, 60 + channel * 4, 0);
    }
  }
  return song.length(seconds * 44100ull).done();
}

}  // namespace brisola::sequencer::testing
