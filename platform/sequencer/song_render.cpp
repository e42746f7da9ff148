#include "platform/sequencer/song_render.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/engine/limiter.h"
#include "platform/sequencer/engine/scheduler.h"
#include "platform/sequencer/engine/synth.h"
#include "platform/sequencer/output/offline_output.h"
#include "platform/sequencer/output/sound_file.h"
#include "platform/sequencer/reader/song_text.h"
#include "platform/sequencer/sound_files.h"
#include "platform/sequencer/soundfont/song_notes.h"
#include "platform/sequencer/soundfont/song_presets.h"

namespace brisola::sequencer {

namespace {

// Device time rendered between two looks at a cancel, and two steps of the progress: the
// steps of the console tool's "wait", so that the limiter (which looks ahead within what it
// is given) is given the same pieces and the file is the tool's, sample for sample.
constexpr uint32_t kStepMs = 20;
// The render's threads give way to the song playing, whose sound must never wait.
constexpr int kRenderNiceness = 10;

// The chain a render's frames go through, as the engine's own outputs have it: the scheduler
// into the synth, then the limiter. The render's thread alone touches it.
struct Chain final : Renderer {
  explicit Chain(Scheduler& scheduler) : scheduler(scheduler) {}
  bool renderOrSilence(float* left, float* right, size_t frames) noexcept override {
    renderWaiting(left, right, frames);
    return true;
  }
  void renderWaiting(float* left, float* right, size_t frames) override {
    scheduler.render(left, right, frames);
    limiter.process(left, right, frames);
  }
  bool idle() const override { return scheduler.idle(); }
  bool playing() const override { return scheduler.mode() == Mode::Playing; }

  Scheduler& scheduler;
  Limiter limiter;
};

}  // namespace

struct SongRender::Job {
  SongRenderSetup setup;
  std::shared_ptr<SoundFile> file;
};

std::unique_ptr<SongRender> SongRender::start(const std::string& path, std::string& error) {
  const std::optional<SoundFileFormat> format = soundFileFormatOf(path);
  if (!format) {
    error = unknownSoundFileTypeReason(path);
    return nullptr;
  }
  std::optional<SongRenderSetup> setup = Engine::instance().songRenderSetup();
  if (!setup) {
    error = "no song is open to save as sound";
    return nullptr;
  }
  auto job = std::make_unique<Job>();
  job->setup = std::move(*setup);
  job->file = std::make_shared<SoundFile>();
  // Made here, so that a file that cannot be written is known at once.
  if (!job->file->open(path, *format)) {
    error = job->file->error();
    return nullptr;
  }
  if (!job->setup.path.empty()) job->file->setTitle(songTitle(job->setup.path));
  std::unique_ptr<SongRender> render(new SongRender());
  render->path_ = path;
  render->thread_ = std::thread(&SongRender::run, render.get(), std::move(job));
  return render;
}

std::string SongRender::songOpen() {
  const std::optional<SongRenderSetup> setup = Engine::instance().songRenderSetup();
  return setup ? setup->path : std::string();
}

SongRender::~SongRender() {
  cancel();
  if (thread_.joinable()) thread_.join();
}

void SongRender::cancel() { cancelled_.store(true, std::memory_order_relaxed); }

double SongRender::secondsWritten() const {
  return static_cast<double>(frames_.load(std::memory_order_relaxed)) / kSampleRate;
}

std::string SongRender::error() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

void SongRender::run(std::unique_ptr<Job> job) {
  // The synth's voice threads, made below, take this thread's niceness.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRenderNiceness);
  const SongRenderSetup& setup = job->setup;
  SoundFile& file = *job->file;
  auto failWith = [&](const std::string& reason) {
    file.discard();
    {
      std::lock_guard lock(errorMutex_);
      error_ = reason;
    }
    state_.store(State::Failed, std::memory_order_release);
  };

  Synth synth(offlineCpuCores());
  // Made before the sound, as the engine makes its own: the song's synth then starts as fresh
  // as the engine's does, and renders what the console tool renders.
  Scheduler scheduler(synth);
  scheduler.load(nullptr);
  SongNotes notes = songNotes(*setup.song, presetsSongCanSelect(*setup.song));
  notes.wholeFont = setup.wholeSoundFont;
  std::string cause;
  std::unique_ptr<SynthSound> sound = synth.makeSound(setup.soundFont, notes, cause);
  if (!sound) {
    failWith("cannot render with " + setup.soundFont->path() + ": " + cause);
    return;
  }
  synth.exchangeSound(std::move(sound));
  scheduler.load(setup.song);
  scheduler.setMutedChannels(setup.mutedChannels);
  scheduler.setSoloChannels(setup.soloChannels);
  synth.setGain(*setup.settings.volume);
  if (scheduler.speed() != *setup.settings.speed) scheduler.setSpeed(*setup.settings.speed);
  scheduler.setTranspose(*setup.settings.transpose);
  scheduler.setRepeat(false);
  scheduler.play();

  Chain chain(scheduler);
  OfflineOutput output(chain, job->file);
  const uint64_t length = std::max<uint64_t>(setup.song->lengthFrames(), 1);
  while (chain.playing()) {
    if (cancelled_.load(std::memory_order_relaxed)) break;
    output.advance(kStepMs);
    frames_.store(file.framesWritten(), std::memory_order_relaxed);
    progress_.store(std::min(1.0, static_cast<double>(scheduler.frame()) / length),
                    std::memory_order_relaxed);
    if (!file.error().empty()) break;
  }
  if (!file.error().empty()) {
    failWith(file.error());
    return;
  }
  if (cancelled_.load(std::memory_order_relaxed)) {
    file.discard();
    state_.store(State::Cancelled, std::memory_order_release);
    return;
  }
  // The last notes ring out until they fall silent.
  output.ringOut();
  if (!file.close()) {
    failWith(file.error());
    return;
  }
  frames_.store(file.framesWritten(), std::memory_order_relaxed);
  progress_.store(1.0, std::memory_order_relaxed);
  state_.store(State::Finished, std::memory_order_release);
}

}  // namespace brisola::sequencer
