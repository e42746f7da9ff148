// The audio output's watcher: which of the sound card's drivers renders, the silent clock
// while none can, the reopening with a back-off, the sleep while idle, and a teardown that
// never waits for a frozen sound server for long.

#include "platform/sequencer/output/audio_output.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/sequencer/output/backends.h"
#include "platform/sequencer/output/library_messages.h"
#include "platform/sequencer/output/null_output.h"
#include "platform/sequencer/output/song_name.h"

namespace brisola::sequencer {

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
// A device that has not asked for sound for this long has failed, unless its sound server says
// it holds the stream (see below).
constexpr auto kStallLimit = milliseconds(400);
// A new stream first fills the buffer it asked for (a callback a period, at once); it has
// started once it is called beyond that. A stream that stops after its first buffer leaves
// the song to the silent clock after this long, so that the clock runs on meanwhile.
constexpr uint64_t kStartedCalls = kDevicePeriods + 2;
constexpr auto kStartQuiet = milliseconds(60);
// A quiet stream is asked about: a server that answers and holds it with a sink latency of at
// least kShortestHold is pacing it (a bare null sink in PulseAudio lets a stream wait up to
// 2 s), and is given that latency and kHoldMargin more; never more than kLongestHold from its
// last call. A server that does not answer within kAskPatience is frozen.
constexpr auto kShortestHold = milliseconds(100);
constexpr auto kHoldMargin = milliseconds(200);
constexpr auto kLongestHold = milliseconds(2500);
constexpr auto kAskPatience = milliseconds(150);
// While a stream is held its server is asked again this often: a server killed or frozen
// meanwhile is found out within it.
constexpr auto kAskAgain = milliseconds(250);
// With no server to ask (plain ALSA), a new stream is given this long to start.
constexpr auto kStartGrace = milliseconds(2500);
// An open that takes longer than this (a frozen sound server): the clock goes on in silence.
constexpr auto kOpenPatience = milliseconds(300);
// Reopening a lost device: the first try soon, then less often, never more than a quarter of
// a second apart, so that a sound server back is found within that (a try that fails costs
// a refused connection).
constexpr auto kFirstRetry = milliseconds(100);
constexpr auto kLongestRetry = milliseconds(250);
// The watcher looks this often while a song plays or the device is being found, and less
// often while awake with nothing to play; asleep it waits to be woken.
constexpr auto kWatchInterval = milliseconds(50);
constexpr auto kIdleWatchInterval = milliseconds(250);
// Idle for this long, the device is closed until the next play.
constexpr auto kSleepAfter = milliseconds(1000);
// How long the destructor waits for drivers to close before it leaves them behind.
constexpr auto kTeardownPatience = milliseconds(1000);
// Callbacks a device must make again before it takes over: one is not yet a device that works.
constexpr uint64_t kCallsToTakeOver = 2;
// Once the sound was lost, a stream that played before takes over again only after it has
// been called for this long with no quiet of more than kFlowGap between calls: sound that
// flows, not a buffer filled once. Its buffer is thrown away as it stands down, and a server
// whose front answers while the graph behind it stands (pipewire-pulse with PipeWire's core
// stopped) asks for a buffer-full again at once, and then nothing more.
constexpr auto kFlowProof = milliseconds(200);
constexpr auto kFlowGap = milliseconds(150);
// While another output plays than the one chosen (that one was missing, or another was chosen
// since), the chosen one is tried this often.
constexpr auto kChosenRetry = milliseconds(500);

enum class State {
  Opening,  // no device yet; the clock waits a moment for one
  Playing,  // a device renders
  Waiting,  // the sound server holds our stream and will play it; the silent clock runs
  Lost,     // no device: the silent clock runs and the device is being reopened
  Asleep,   // closed while idle
};

// One driver and the slot its callbacks reach; the slot goes only once the driver is gone.
struct Line {
  Line(Renderer& renderer, std::atomic<uint64_t>& silenced) : slot(renderer, silenced) {}
  DriverSlot slot;
  void* driver = nullptr;
  uint64_t seenBeats = 0;          // the slot's beats when the watcher last looked
  uint64_t beatsAtStandby = 0;     // its beats when it stopped rendering (or opened)
  Clock::time_point lastCall;      // when the watcher last saw it called (or opened)
  Clock::time_point flowingSince;  // the first call after its last quiet longer than kFlowGap
  Clock::time_point openedAt;      // when the watcher took it
  Clock::time_point heldUntil;     // the server said it would call by then (see kShortestHold)
  Clock::time_point nextAsk;       // while held: when the server is asked again
  bool fresh = true;               // not yet called beyond its first buffer
  bool proven = false;             // has played the song beyond its first buffer
  bool askedWhileQuiet = false;    // its server was asked about it since its last call
  bool chosen = false;             // opened as the output chosen, while another played
  uint64_t titleVersion = 0;       // of the song's title it was given
};
}  // namespace

struct AudioOutput::Shared {
  Shared(std::shared_ptr<AudioDrivers> drivers, Renderer& renderer)
      : drivers(std::move(drivers)), renderer(renderer) {}

  const std::shared_ptr<AudioDrivers> drivers;
  Renderer& renderer;  // used by the watcher only, which ends before the renderer does
  std::atomic<uint64_t> silencedWhilePlaying{0};
  std::atomic<uint64_t> fallbackUnderruns{0};
  std::atomic<State> state{State::Opening};

  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex.
  bool stopping = false;
  bool wakeRequested = false;
  bool failRequested = false;
  int jobs = 0;          // open and close threads still running
  bool opening = false;  // an open runs
  bool openFailed = false;
  std::unique_ptr<Line> opened;  // an open's driver, for the watcher to take
  std::string songPath;          // the song's, whose name every stream is given
  std::string chosen;            // the output chosen by name
  bool playingInstead = false;   // a device of another output renders than the one chosen
  uint64_t titleVersion = 0;

  // The watcher's own; the destructor's once the watcher has ended.
  std::unique_ptr<Line> active;                // the one that may render
  std::vector<std::unique_ptr<Line>> standby;  // opened, or stalled and perhaps coming back
  std::unique_ptr<NullOutput> fallback;        // the silent clock while no device renders
};

namespace {

using SharedPtr = std::shared_ptr<AudioOutput::Shared>;

// 'chosen': of the output chosen only (see AudioDrivers::openChosen).
void startOpen(const SharedPtr& shared, bool chosen = false) {
  auto line = std::make_unique<Line>(shared->renderer, shared->silencedWhilePlaying);
  line->chosen = chosen;
  {
    std::lock_guard lock(shared->mutex);
    shared->opening = true;
    ++shared->jobs;
  }
  std::thread([shared, chosen, line = std::move(line)]() mutable {
    line->driver =
        chosen ? shared->drivers->openChosen(line->slot) : shared->drivers->open(line->slot);
    std::unique_lock lock(shared->mutex);
    if (line->driver && shared->stopping) {
      lock.unlock();
      shared->drivers->close(line->driver);
      line.reset();
      lock.lock();
    } else if (line->driver) {
      shared->opened = std::move(line);
    } else {
      shared->openFailed = true;
    }
    shared->opening = false;
    --shared->jobs;
    shared->changed.notify_all();
  }).detach();
}

void startClose(const SharedPtr& shared, std::unique_ptr<Line> line) {
  line->slot.revokeRendering();
  {
    std::lock_guard lock(shared->mutex);
    ++shared->jobs;
  }
  std::thread([shared, line = std::move(line)]() mutable {
    shared->drivers->close(line->driver);
    line.reset();
    std::lock_guard lock(shared->mutex);
    --shared->jobs;
    shared->changed.notify_all();
  }).detach();
}

// The watcher's thread. Never waits for a driver: opening and closing run on threads of
// their own; asking the sound server about a quiet stream waits kAskPatience at most.
class Watcher {
 public:
  explicit Watcher(SharedPtr shared) : shared_(std::move(shared)), s_(*shared_) {}

  void run() {
    startOpen(shared_);
    openingSince_ = Clock::now();
    std::unique_lock lock(s_.mutex);
    while (!s_.stopping) {
      const State state = s_.state.load();
      if (state == State::Asleep) {
        s_.changed.wait(lock);
      } else {
        s_.changed.wait_for(lock, s_.renderer.idle() ? kIdleWatchInterval : kWatchInterval);
      }
      if (s_.stopping) break;
      std::unique_ptr<Line> opened = std::move(s_.opened);
      const bool openFailed = std::exchange(s_.openFailed, false);
      const bool woken = std::exchange(s_.wakeRequested, false);
      const bool fail = std::exchange(s_.failRequested, false);
      opening_ = s_.opening;
      const bool renamed = titleVersion_ != s_.titleVersion;
      const std::string songPath = renamed ? s_.songPath : std::string();
      titleVersion_ = s_.titleVersion;
      lock.unlock();
      if (renamed) title_ = songPath.empty() ? std::string() : songName(songPath);
      look(Clock::now(), std::move(opened), openFailed, woken, fail);
      nameStreams();
      tellLoss();
      lock.lock();
    }
  }

 private:
  // A song that plays with no sound output is told on standard error in the program's own
  // words (the libraries' are dropped: see library_messages.h), once, and again only after a
  // device has played since.
  void tellLoss() {
    const State state = s_.state.load();
    if (state == State::Playing) {
      lossTold_ = false;
    } else if (state == State::Lost && !lossTold_ && s_.renderer.playing()) {
      lossTold_ = true;
      std::fprintf(stderr, "%s: no sound output: retrying\n", program_invocation_short_name);
    }
  }

  // Every stream is given the song's title, a new one as soon as the watcher has it.
  void nameStreams() {
    auto name = [this](Line* line) {
      if (line == nullptr || line->driver == nullptr || line->titleVersion == titleVersion_) return;
      s_.drivers->nameSong(line->driver, title_);
      line->titleVersion = titleVersion_;
    };
    name(s_.active.get());
    for (auto& line : s_.standby) name(line.get());
  }

  void look(Clock::time_point now, std::unique_ptr<Line> opened, bool openFailed, bool woken,
            bool fail) {
    failPending_ = failPending_ || fail;
    if (failPending_ && s_.active) {
      s_.active->slot.fail();
      failPending_ = false;
    }
    if (woken) {
      busySince_ = now;
      if (s_.fallback) s_.fallback->wake();
      if (s_.state.load() == State::Asleep) {
        setState(State::Opening);
        openingSince_ = now;
        nextTry_ = now;
      }
    }
    if (!s_.renderer.idle()) busySince_ = now;
    if (opened) takeOpened(now, std::move(opened));
    if (openFailed) tryLater(now);
    noteCalls(now);
    if (s_.state.load() == State::Asleep) return;

    if (now - busySince_ > kSleepAfter) {
      sleep();
      return;
    }
    if (s_.active) {
      Line& line = *s_.active;
      const auto quiet = now - line.lastCall;
      // A new stream that filled its buffer waits for its server. A stream that plays and
      // goes quiet is asked about early, so that the clock does not stand while the server
      // makes it wait, and is lost at the stall limit otherwise.
      if (line.fresh && line.seenBeats > 0 ? quiet > kStartQuiet : quiet > kStallLimit) {
        standDown(now, (line.askedWhileQuiet && !line.fresh) ? false : held(line, now));
      } else if (!line.fresh && quiet > kStartQuiet && !line.askedWhileQuiet) {
        line.askedWhileQuiet = true;
        if (held(line, now)) standDown(now, true);
      }
      if (s_.active) moveToChosen(now);
      return;
    }
    if (Line* back = lineThatCallsAgain(now)) {
      takeOver(back);
      return;
    }
    reviewStandby(now);
    // One new stream at a time: none while the server holds one of ours, or one is new.
    if (!opening_ && now >= nextTry_ && !newOrHeldLine() && s_.standby.size() < 2) {
      startOpen(shared_);
      opening_ = true;
    }
    if (s_.state.load() == State::Opening && now - openingSince_ > kOpenPatience) goSilent();
    if (s_.state.load() == State::Lost || s_.state.load() == State::Waiting)
      setState(heldLine() ? State::Waiting : State::Lost);
  }

  void setState(State state) { s_.state.store(state); }

  // The active stream is of another output than the one chosen: the chosen one is opened now
  // and then beside it, and takes over once it has been called for kFlowProof without a gap;
  // the stream that played is closed then. What it held unplayed is not played by the new one.
  void moveToChosen(Clock::time_point now) {
    auto chosen = s_.standby.begin();
    while (chosen != s_.standby.end() && !(*chosen)->chosen) ++chosen;
    const bool wanted = s_.drivers->outranked(s_.active->driver);
    {
      std::lock_guard lock(s_.mutex);
      s_.playingInstead = wanted;
    }
    if (chosen == s_.standby.end()) {
      if (wanted && !opening_ && now >= nextChosenTry_) {
        startOpen(shared_, true);
        opening_ = true;
        nextChosenTry_ = now + kChosenRetry;
      }
      return;
    }
    Line& line = **chosen;
    if (!wanted || now - line.lastCall > kStallLimit) {
      startClose(shared_, std::move(*chosen));
      s_.standby.erase(chosen);
      return;
    }
    if (line.fresh || line.lastCall != now || now - line.flowingSince < kFlowProof) return;
    startClose(shared_, std::move(s_.active));
    s_.renderer.consumerChanged();
    takeOver(&line);
  }

  void takeOpened(Clock::time_point now, std::unique_ptr<Line> line) {
    if (line->chosen && s_.active) {
      // Plays silence on standby until its sound flows (moveToChosen).
      line->lastCall = line->openedAt = line->flowingSince = now;
      line->seenBeats = line->beatsAtStandby = line->slot.beats();
      s_.standby.push_back(std::move(line));
      return;
    }
    if (s_.active || s_.state.load() == State::Asleep) {
      startClose(shared_, std::move(line));
      return;
    }
    line->lastCall = line->openedAt = line->flowingSince = now;
    line->seenBeats = line->beatsAtStandby = line->slot.beats();
    s_.standby.push_back(std::move(line));
    // While nothing renders yet, the device renders from its first call, so that the song
    // starts with it. A silent clock that already runs gives way only to a stream that has
    // started.
    if (s_.state.load() == State::Opening) takeOver(s_.standby.back().get());
  }

  void tryLater(Clock::time_point now) {
    nextTry_ = now + retryDelay_;
    retryDelay_ = std::min<Clock::duration>(retryDelay_ * 2, kLongestRetry);
    if (s_.state.load() == State::Opening) goSilent();
  }

  void noteCalls(Clock::time_point now) {
    auto note = [now](Line& line) {
      const uint64_t beats = line.slot.beats();
      if (beats != line.seenBeats || line.slot.serving()) {
        if (now - line.lastCall > kFlowGap) line.flowingSince = now;
        line.lastCall = now;
        line.askedWhileQuiet = false;
      }
      line.seenBeats = beats;
      if (beats >= kStartedCalls) line.fresh = false;
    };
    if (s_.active) {
      note(*s_.active);
      if (!s_.active->fresh) s_.active->proven = true;
    }
    for (auto& line : s_.standby) note(*line);
  }

  // Whether the server says it holds a stream of ours and will call it: it answers, holds
  // one, and its sink makes a stream wait long enough to explain the quiet (or, asked again,
  // still holds it). Sets the line's deadline, and when to ask again before it.
  bool held(Line& line, Clock::time_point now) {
    const ServerAnswer answer = s_.drivers->askServer(kAskPatience);
    if (answer.kind == ServerAnswer::Kind::Answered) serverSeen_ = true;
    Clock::time_point until{};
    if (answer.kind == ServerAnswer::Kind::NoServer && !serverSeen_) {
      // Nobody to ask (plain ALSA): a new stream has its grace, a stream that played stalled.
      if (!line.proven) until = line.openedAt + kStartGrace;
    } else if (answer.kind == ServerAnswer::Kind::Answered && answer.streams > 0 &&
               (line.heldUntil != Clock::time_point{} || answer.latency >= kShortestHold)) {
      until = std::max(line.heldUntil, now + answer.latency + kHoldMargin);
    }
    until = std::min(until, line.lastCall + kLongestHold);
    line.heldUntil = until > now ? until : Clock::time_point{};
    line.nextAsk = now + kAskAgain;
    return line.heldUntil != Clock::time_point{};
  }

  // The active stream has been quiet for longer than it may be: the silent clock plays the
  // song on from where it stands (what the stream was given and never played is not played
  // late by another), and the stream stays on standby, held by its server or lost.
  void standDown(Clock::time_point now, bool isHeld) {
    std::unique_ptr<Line> standing = std::move(s_.active);
    standing->slot.revokeRendering();
    standing->beatsAtStandby = standing->slot.beats();
    s_.standby.push_back(std::move(standing));
    s_.renderer.consumerChanged();
    if (!s_.fallback)
      s_.fallback = std::make_unique<NullOutput>(s_.renderer, &s_.fallbackUnderruns);
    nextTry_ = now + kFirstRetry;
    retryDelay_ = kFirstRetry * 2;
    setState(isHeld ? State::Waiting : State::Lost);
  }

  // Standby lines held by their server are asked about again (one a look); a new stream is
  // asked once it has filled its buffer and gone quiet. A new stream its server does not hold
  // is closed, as a failed try; a stream that played stays in case it comes back by itself
  // (a stalled server that continues).
  void reviewStandby(Clock::time_point now) {
    bool asked = false;
    for (auto it = s_.standby.begin(); it != s_.standby.end();) {
      Line& line = **it;
      const bool wasHeld = line.heldUntil != Clock::time_point{};
      const bool due =
          (wasHeld && (line.heldUntil <= now || line.nextAsk <= now)) ||
          (!wasHeld && !line.proven && line.seenBeats > 0 && now - line.lastCall > kStartQuiet);
      bool keep = true;
      if (due && !asked) {
        asked = true;
        keep = held(line, now) || line.proven;
      } else if (!line.proven && !wasHeld) {
        keep = now - line.openedAt <= kStartGrace;  // never called at all
      }
      if (keep) {
        ++it;
        continue;
      }
      startClose(shared_, std::move(*it));
      it = s_.standby.erase(it);
      tryLater(now);
    }
  }

  // The server holds a stream of ours on standby (until its deadline, when it is asked again).
  bool heldLine() const {
    for (const auto& line : s_.standby)
      if (line->heldUntil != Clock::time_point{}) return true;
    return false;
  }
  bool newOrHeldLine() const {
    for (const auto& line : s_.standby)
      if (!line->proven || line->heldUntil != Clock::time_point{}) return true;
    return false;
  }

  // A line on standby that was called again since, and at this very look. A new stream
  // counts only once it plays beyond its first buffer: before that its calls say nothing of
  // when its server will play it. With the sound lost, the calls of a stream that played
  // must have flowed for kFlowProof too, so that the output does not flip between sound and
  // none while its server only answers.
  Line* lineThatCallsAgain(Clock::time_point now) {
    const bool lost = s_.state.load() == State::Lost;
    for (auto& line : s_.standby) {
      if (!line->fresh && line->seenBeats >= line->beatsAtStandby + kCallsToTakeOver &&
          line->lastCall == now &&
          (!lost || !line->proven || now - line->flowingSince >= kFlowProof))
        return line.get();
    }
    return nullptr;
  }

  void takeOver(Line* back) {
    // The silent clock stops before the device may render: never two renderers at once. What
    // it left unplayed is not played late; a device that opened while nothing rendered yet
    // plays what was made for it, from the song's first frame.
    const bool afterSilence = s_.fallback != nullptr;
    s_.fallback.reset();
    if (afterSilence) s_.renderer.consumerChanged();
    for (auto it = s_.standby.begin(); it != s_.standby.end(); ++it) {
      if (it->get() != back) continue;
      s_.active = std::move(*it);
      s_.standby.erase(it);
      break;
    }
    s_.active->heldUntil = {};
    s_.active->chosen = false;
    s_.active->slot.allowRendering();
    closeStandby();
    retryDelay_ = kFirstRetry;
    setState(State::Playing);
  }

  void goSilent() {
    if (!s_.fallback)
      s_.fallback = std::make_unique<NullOutput>(s_.renderer, &s_.fallbackUnderruns);
    setState(State::Lost);
  }

  void closeStandby() {
    for (auto& line : s_.standby) startClose(shared_, std::move(line));
    s_.standby.clear();
  }

  void sleep() {
    if (s_.active) startClose(shared_, std::move(s_.active));
    closeStandby();
    s_.fallback.reset();
    retryDelay_ = kFirstRetry;
    setState(State::Asleep);
  }

  SharedPtr shared_;
  AudioOutput::Shared& s_;
  bool opening_ = true;
  std::string title_;  // the song's, as the watcher last took it
  uint64_t titleVersion_ = 0;
  bool serverSeen_ = false;   // a sound server answered: no answer later means it went away
  bool failPending_ = false;  // a simulated failure for the next device that renders
  bool lossTold_ = false;     // the song's lack of sound was told, and no device played since
  Clock::time_point busySince_ = Clock::now();
  Clock::time_point openingSince_ = Clock::now();
  Clock::time_point nextTry_ = Clock::now();
  Clock::time_point nextChosenTry_ = Clock::now();
  Clock::duration retryDelay_ = kFirstRetry;
};

}  // namespace

AudioOutput::AudioOutput(fluid_settings_t* settings, Renderer& renderer, const std::string& output)
    : AudioOutput(backendsInOrder(settings), renderer, output) {}

AudioOutput::AudioOutput(std::shared_ptr<AudioDrivers> drivers, Renderer& renderer,
                         const std::string& output)
    : shared_(std::make_shared<Shared>(std::move(drivers), renderer)) {
  shared_->chosen = output;
  shared_->drivers->choose(output);
  // Before the watcher's first try to open a device.
  quietSoundLibraries();
  watcher_ = std::thread([shared = shared_] { Watcher(shared).run(); });
}

AudioOutput::~AudioOutput() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  watcher_.join();
  const SharedPtr& shared = shared_;
  if (shared->active) shared->standby.push_back(std::move(shared->active));
  shared->fallback.reset();
  for (auto& line : shared->standby) startClose(shared, std::move(line));
  shared->standby.clear();
  // A driver stuck in a frozen sound server is left to its closing thread, which holds what
  // its callbacks reach; none of them renders any more.
  std::unique_lock lock(shared->mutex);
  shared->changed.wait_for(lock, kTeardownPatience, [&] { return shared->jobs == 0; });
}

OutputKind AudioOutput::kind() const {
  return shared_->state.load() == State::Lost ? OutputKind::Null : OutputKind::Audio;
}

bool AudioOutput::soundLost() const {
  return shared_->state.load() == State::Lost && shared_->renderer.playing();
}

void AudioOutput::wake() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->wakeRequested = true;
  }
  shared_->changed.notify_all();
}

void AudioOutput::chooseOutput(const std::string& output) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->chosen == output) return;
    shared_->chosen = output;
  }
  shared_->drivers->choose(output);
  shared_->changed.notify_all();
}

std::string AudioOutput::playingInstead() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->playingInstead && shared_->state.load() == State::Playing ? shared_->chosen
                                                                            : std::string();
}

void AudioOutput::nameSong(const std::string& path) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->songPath = path;
    ++shared_->titleVersion;
  }
  shared_->changed.notify_all();
}

uint64_t AudioOutput::underruns() const {
  return shared_->silencedWhilePlaying.load() + shared_->fallbackUnderruns.load();
}

bool AudioOutput::asleep() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state.load() == State::Asleep && !shared_->wakeRequested;
}

void AudioOutput::simulateDeviceFailure() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->failRequested = true;
  }
  shared_->changed.notify_all();
}

}  // namespace brisola::sequencer
