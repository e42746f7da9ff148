#include "platform/sequencer/output/pulse_driver.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

namespace {

constexpr size_t kChannels = 2;
constexpr size_t kFrameBytes = kChannels * sizeof(float);

// The server holds a generous buffer, so that it wakes only a few times a second; what a
// command makes stale is written over there from the frame it plays next, so the command is
// heard at once anyway (see rewrite()).
constexpr size_t kServerBufferFrames = 26 * kDevicePeriodFrames;  // 151 ms
// It asks for more once this much of it has played.
constexpr size_t kServerRequestFrames = 8 * kDevicePeriodFrames;  // 46 ms
// After a flush (or at the start) it plays as soon as this much is there again.
constexpr size_t kServerStartFrames = 2 * kDevicePeriodFrames;
// While the stream is open the buffer is looked after this often: a discard is faded out (or
// flushed), the buffer topped up with what the ring rendered since, and the heard position told.
// Cheap: it wakes this process only, never the server.
constexpr pa_usec_t kLookAfterUs = 5000;
// What the stream was given, kept to fade out from where a command cuts it: the server's
// buffer and the sink's own, with room to spare.
constexpr size_t kHistoryFrames = 16384;
// A cut fades out over 4 ms rather than in one sample, which is heard as a click.
constexpr size_t kFadeFrames = 176;
// The fade starts this far after the frame the stream's timing says is played now: the
// server takes the fade a moment after it is reckoned, and by then the sink has moved on. A
// fade that starts too late is only as much later; one that starts too early is cut into,
// as what the sink has played by then cannot be rewound. On a busy machine the server's sink
// thread takes the fade up to several milliseconds after its timing was read (3 ms was cut
// into now and then), so the lead leaves room for that.
constexpr pa_usec_t kFadeLeadUs = 8000;

// A raised cosine from 1 to 0: the gain at frame 'i' of a fade over 'frames'.
float fadeOutGain(size_t i, size_t frames) {
  const double x = static_cast<double>(i + 1) / static_cast<double>(frames + 1);
  return static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * x));
}

// One stream and the context and main loop it lives on.
class PulseStream {
 public:
  explicit PulseStream(DriverSlot& slot)
      : slot_(slot), history_(kHistoryFrames * kChannels), fade_(kFadeFrames * kChannels) {}
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;
  ~PulseStream() {
    if (loop_ == nullptr) return;
    // After stop() the loop's thread has ended: no callback runs, and none will.
    pa_threaded_mainloop_stop(loop_);
    if (timer_ != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(timer_);
    if (stream_ != nullptr) {
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
  }

  // The song's title as the stream's name ("MIDI" while none is open). Not on the loop's
  // thread: it waits for the loop's lock, which the loop holds only for a moment at a time.
  void rename(const std::string& title) {
    pa_threaded_mainloop_lock(loop_);
    if (pa_proplist* name = pa_proplist_new()) {
      pa_proplist_sets(name, PA_PROP_MEDIA_NAME, title.empty() ? "MIDI" : title.c_str());
      if (pa_operation* update =
              pa_stream_proplist_update(stream_, PA_UPDATE_REPLACE, name, nullptr, nullptr))
        pa_operation_unref(update);
      pa_proplist_free(name);
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  // Connects and starts the stream; false when the server does not answer or refuses it.
  bool open() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return false;
    pa_proplist* who = pa_proplist_new();
    pa_proplist_sets(who, PA_PROP_APPLICATION_NAME, "Brisola");
    pa_proplist_sets(who, PA_PROP_APPLICATION_ID, "org.brisola.brisola");
    pa_proplist_sets(who, PA_PROP_APPLICATION_ICON_NAME, "brisola");
    pa_proplist_sets(who, PA_PROP_MEDIA_ROLE, "music");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Brisola", who);
    if (context_ == nullptr) {
      pa_proplist_free(who);
      return false;
    }
    pa_context_set_state_callback(context_, &PulseStream::signal, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
      pa_proplist_free(who);
      return false;
    }
    pa_threaded_mainloop_lock(loop_);
    const bool ready = waitForContext() && askServerName() && startStream(who);
    pa_threaded_mainloop_unlock(loop_);
    pa_proplist_free(who);
    return ready;
  }

 private:
  static void signal(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseStream*>(self)->loop_, 0);
  }
  static void signalStream(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseStream*>(self)->loop_, 0);
  }

  // Under the loop's lock.
  bool waitForContext() {
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) return true;
      if (!PA_CONTEXT_IS_GOOD(state)) return false;
      pa_threaded_mainloop_wait(loop_);
    }
  }

  // Under the loop's lock. Whether the server rewinds its sink when a stream's buffer is
  // written over where it has already been taken: PulseAudio does, pipewire-pulse does not (it
  // names itself "PulseAudio (on PipeWire ...)"), and there a command flushes the buffer.
  bool askServerName() {
    struct Asked {
      PulseStream* self;
      bool done = false;
    } asked{this};
    pa_operation* info = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* server, void* data) {
          auto& asked = *static_cast<Asked*>(data);
          asked.self->rewinds_ = server != nullptr && server->server_name != nullptr &&
                                 std::strstr(server->server_name, "PipeWire") == nullptr;
          asked.done = true;
          pa_threaded_mainloop_signal(asked.self->loop_, 0);
        },
        &asked);
    if (info == nullptr) return false;
    while (!asked.done && pa_operation_get_state(info) == PA_OPERATION_RUNNING)
      pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(info);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
  }

  // Under the loop's lock.
  bool startStream(pa_proplist* who) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kSampleRate, kChannels};
    pa_proplist_sets(who, PA_PROP_MEDIA_NAME, "MIDI");
    stream_ = pa_stream_new_with_proplist(context_, "MIDI", &format, nullptr, who);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(stream_, &PulseStream::signalStream, this);
    pa_stream_set_write_callback(stream_, &PulseStream::write, this);
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(kServerBufferFrames * kFrameBytes);
    buffer.prebuf = static_cast<uint32_t>(kServerStartFrames * kFrameBytes);
    buffer.minreq = static_cast<uint32_t>(kServerRequestFrames * kFrameBytes);
    buffer.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(stream_, nullptr, &buffer, flags, nullptr, nullptr) < 0)
      return false;
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) return false;
      pa_threaded_mainloop_wait(loop_);
    }
    timer_ = pa_context_rttime_new(context_, pa_rtclock_now() + kLookAfterUs,
                                   &PulseStream::lookAfter, this);
    return timer_ != nullptr;
  }

  static void lookAfter(pa_mainloop_api*, pa_time_event* timer, const struct timeval*, void* data) {
    auto& self = *static_cast<PulseStream*>(data);
    self.pump();
    pa_context_rttime_restart(self.context_, timer, pa_rtclock_now() + kLookAfterUs);
  }

  // The server has thrown its buffer away: its word on what it holds is asked for again at
  // once, rather than at the next timing update.
  static void flushed(pa_stream* stream, int, void*) {
    if (pa_operation* update = pa_stream_update_timing_info(stream, nullptr, nullptr))
      pa_operation_unref(update);
  }

  static void write(pa_stream*, size_t, void* data) { static_cast<PulseStream*>(data)->pump(); }

  // The loop's thread, under its lock: throws away what the server holds when the ring
  // discarded since the last look (faded out from the frame it plays next), gives it what it
  // asks for (no more than the ring has rendered: a silence of our own would be heard as a
  // gap), and tells the ring how much of what it took the server still holds. Never blocks,
  // allocates nothing of its own.
  void pump() {
    if (flushedSince_) resync();
    const uint32_t discards = slot_.discards();
    if (discards != seenDiscards_) {
      seenDiscards_ = discards;
      cut();
    }
    // Nothing more is written until the fade is: it goes where the sink plays now.
    if (rewriting_) return;
    const size_t writable = pa_stream_writable_size(stream_);
    if (writable != static_cast<size_t>(-1) && writable >= kFrameBytes) {
      push(static_cast<size_t>(std::min<uint64_t>(writable / kFrameBytes, slot_.framesReady())));
    }
    // What our stream's buffer holds: the latency less the sink's own. The sink's part is
    // left out as it always was (the song stands where the sink took it): on a sink that
    // nothing records it runs to seconds.
    pa_usec_t latency = 0;
    int negative = 0;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing != nullptr && pa_stream_get_latency(stream_, &latency, &negative) == 0) {
      const pa_usec_t buffered =
          negative || latency < timing->sink_usec ? 0 : latency - timing->sink_usec;
      slot_.stillQueued(buffered * kSampleRate / 1000000);
    }
  }

  // What the ring discarded is thrown away at the server too: written over once the server has
  // told where its sink plays (see rewrite()), or flushed.
  void cut() {
    if (rewriting_) return;  // the rewrite to come takes this discard too
    if (rewinds_ && !flushedSince_) {
      if (pa_operation* update = pa_stream_update_timing_info(stream_, &PulseStream::timed, this)) {
        pa_operation_unref(update);
        rewriting_ = true;
        return;
      }
    }
    flush();
  }

  static void timed(pa_stream*, int success, void* data) {
    auto& self = *static_cast<PulseStream*>(data);
    self.rewriting_ = false;
    if (!success || !self.rewrite()) self.flush();
    self.pump();
  }

  void flush() {
    if (pa_operation* flush = pa_stream_flush(stream_, &PulseStream::flushed, this))
      pa_operation_unref(flush);
    flushedSince_ = true;
  }

  // What the server holds of ours from the frame it plays next is written over: those frames
  // faded out, and after them what the ring renders from now on, which the pushes go on
  // writing from there. The server rewinds its sink to take them, so that the command is
  // heard at once (a flush leaves what the sink took to play out), without the click of a cut
  // in one sample. Where the stream's frames are not kept that far back, or its timing is not
  // known, false: the caller flushes instead.
  bool rewrite() {
    pa_usec_t now = 0;
    if (pa_stream_get_time(stream_, &now) < 0) return false;
    const uint64_t from = (now + kFadeLeadUs) * kSampleRate / 1000000;
    if (from >= written_) return true;  // it has played all it was given: nothing to cut
    if (from < keptFrom_ || written_ - from + kFadeFrames > kHistoryFrames) return false;
    const size_t frames = static_cast<size_t>(std::min<uint64_t>(kFadeFrames, written_ - from));
    for (size_t i = 0; i < frames; ++i) {
      const size_t at = static_cast<size_t>((from + i) % kHistoryFrames) * kChannels;
      const float gain = fadeOutGain(i, frames);
      fade_[kChannels * i] = history_[at] * gain;
      fade_[kChannels * i + 1] = history_[at + 1] * gain;
    }
    if (pa_stream_write(stream_, fade_.data(), frames * kFrameBytes, nullptr,
                        static_cast<int64_t>(from * kFrameBytes), PA_SEEK_ABSOLUTE) < 0)
      return false;
    remember(fade_.data(), from, frames);
    written_ = from + frames;
    if (pa_operation* update = pa_stream_update_timing_info(stream_, nullptr, nullptr))
      pa_operation_unref(update);
    return true;
  }

  // After a flush the server's word on where the next frame goes is taken once it comes; what
  // was kept before it is not faded from.
  void resync() {
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->write_index_corrupt || timing->write_index < 0) return;
    written_ = keptFrom_ = static_cast<uint64_t>(timing->write_index) / kFrameBytes;
    flushedSince_ = false;
  }

  // Keeps 'frames' interleaved frames written at stream frame 'at'.
  void remember(const float* frames, uint64_t at, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const size_t to = static_cast<size_t>((at + i) % kHistoryFrames) * kChannels;
      history_[to] = frames[kChannels * i];
      history_[to + 1] = frames[kChannels * i + 1];
    }
  }

  // Writes 'frames' frames, a period at a time, into the server's own buffers.
  void push(size_t frames) {
    while (frames > 0) {
      void* buffer = nullptr;
      size_t size = std::min(frames, size_t{kDevicePeriodFrames}) * kFrameBytes;
      if (pa_stream_begin_write(stream_, &buffer, &size) < 0 || buffer == nullptr ||
          size < kFrameBytes)
        return;
      const size_t now = std::min({size / kFrameBytes, frames, size_t{kDevicePeriodFrames}});
      slot_.serve(left_.data(), right_.data(), now);
      auto* out = static_cast<float*>(buffer);
      for (size_t i = 0; i < now; ++i) {
        out[2 * i] = left_[i];
        out[2 * i + 1] = right_[i];
      }
      remember(out, written_, now);
      if (pa_stream_write(stream_, buffer, now * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        pa_stream_cancel_write(stream_);  // the server's buffer goes back to it
        return;
      }
      written_ += now;
      frames -= now;
    }
  }

  DriverSlot& slot_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* timer_ = nullptr;
  uint32_t seenDiscards_ = 0;
  bool rewinds_ = false;  // the server rewinds its sink for a buffer written over
  // The stream's frames written so far: where the next goes. A flush leaves the server's
  // place in the stream unknown here until its timing tells it again (resync()); meanwhile a
  // command flushes.
  uint64_t written_ = 0;
  bool flushedSince_ = false;
  bool rewriting_ = false;      // a discard waits for the server's timing, to be written over
  uint64_t keptFrom_ = 0;       // the first frame kept since the last flush
  std::vector<float> history_;  // the last kHistoryFrames written, interleaved, by stream frame
  std::vector<float> fade_;     // a fade-out being written
  std::array<float, kDevicePeriodFrames> left_{};
  std::array<float, kDevicePeriodFrames> right_{};
};

class PulseDrivers final : public AudioDrivers {
 public:
  void* open(DriverSlot& slot) override {
    auto stream = std::make_unique<PulseStream>(slot);
    if (!stream->open()) return nullptr;
    return stream.release();
  }
  void close(void* driver) override { delete static_cast<PulseStream*>(driver); }
  void nameSong(void* driver, const std::string& title) override {
    static_cast<PulseStream*>(driver)->rename(title);
  }
};

}  // namespace

std::shared_ptr<AudioDrivers> pulseDrivers() { return std::make_shared<PulseDrivers>(); }

}  // namespace brisola::sequencer
