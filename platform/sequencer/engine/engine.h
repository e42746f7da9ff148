#pragma once
// Internal to the sequencer library and its tests (the device's interface is device.h, the
// choice of SoundFont's soundfont_choice.h).
// The process-wide engine: one synth with its SoundFont, one scheduler, one output, and the
// one song open on them. The SoundFont file is opened once, on a loader thread, and each open
// plays a cut of it made for its song.
//
// Threads:
//   UI             every member, unless it says otherwise: the thread that sends the command
//                  strings, one at a time under the command mutex of platform/mci/mci.cpp.
//   loader         reads the settings file, then builds the Rig once (build()); the UI
//                  thread uses the rig only after joining it (ready()).
//   render ahead   RenderAhead's thread, for the audio output: renders bursts into its ring
//                  under the render lock.
//   audio callback the sound card's: the sound server's main loop, or a FluidSynth audio
//                  driver's thread. RenderAhead::renderOrSilence, which copies out of the ring
//                  and takes no lock.
//   audio watcher  AudioOutput's thread: closes an idle device, or hands over to the silent
//                  clock when the device stops asking for sound. Never takes the render lock.
//   silent clock   NullOutput's thread, in real time where no device plays: as the audio
//                  callback when it stands in for the device; for the null output
//                  Rig::renderWaiting, which waits for the render lock.
//   offline workers FluidSynth's voice threads inside Synth::render, under the render lock of
//                  the thread that advances the offline output.
//   SoundFont loader builds the sound of a chosen SoundFont while the old one plays on
//                  (loadChosenSoundFonts()), and exchanges the two under the render lock.
//   savers         write the settings file (two SettingsSavers: the volume's, and the other
//                  keys'); take no engine lock.
// Lock order: the command mutex, then the render lock (renderLock_), then the SoundFont
// choice's lock (fontMutex_); an output's own mutex (and RenderAhead's) is a leaf, never held
// while the render lock is taken. The UI thread holds the render lock for the microseconds of
// most commands and of an open (the song's sound is built before the lock is taken), the
// milliseconds of a halt (the effects' tails are rendered away).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/regular_file.h"
#include "platform/sequencer/device_types.h"
#include "platform/sequencer/engine/limiter.h"
#include "platform/sequencer/engine/render_ahead.h"
#include "platform/sequencer/engine/scheduler.h"
#include "platform/sequencer/engine/synth.h"
#include "platform/sequencer/output/audio_output.h"
#include "platform/sequencer/output/null_output.h"
#include "platform/sequencer/output/offline_output.h"
#include "platform/sequencer/settings/sequencer_settings.h"
#include "platform/sequencer/settings/settings_saver.h"
#include "platform/sequencer/soundfont/song_notes.h"

namespace brisola::sequencer {

// The synth threads an offline render spreads its voices over: one for each CPU this process
// may run on, up to four, or BRISOLA_SYNTH_THREADS.
int offlineCpuCores();

// What a render of the song open needs to sound as the song plays (song_render.h).
struct SongRenderSetup {
  std::shared_ptr<const Song> song;
  std::string path;  // the song's file
  std::shared_ptr<const SoundFontFile> soundFont;
  SequencerSettings settings;  // the volume, speed and transpose in force
  bool wholeSoundFont = false;
  uint16_t mutedChannels = 0;  // as the song plays them (see Scheduler::setMutedChannels)
  uint16_t soloChannels = 0;
};

class Engine {
 public:
  static Engine& instance();
  ~Engine();

  // ---- UI thread only ---------------------------------------------------------------------------
  // The thread that sends the commands, and the one that starts and joins the loader: what
  // asks ready() reads the rig, which the loader writes until it is joined.

  // Takes effect while no song is open; a changed configuration is built on the next use.
  void configure(const EngineOptions& options);
  // Starts the loader thread unless it has started already. With a 'songPath' the loader also
  // reads that song and the samples it needs, for an open of the same unchanged file.
  void preload(const std::string& songPath = {});
  // The song the loader read, when 'path' is still the file it read (the same file, size and
  // modification time); else null. Taken once.
  std::shared_ptr<const Song> takePrereadSong(const std::string& path);
  // Waits for the loader. False when there is no usable SoundFont, with the error in plain words.
  bool waitUntilReady(std::string& error);

  bool inUse() const { return songOpen_; }
  // Makes 'song' the open one, stopped at 0, playing a cut of the SoundFont made for it (see
  // SynthSound::loadCut) whose samples are read before the engine's lock is taken; the
  // previous song's sound is given back. Call after waitUntilReady(). A SoundFont file that
  // changed since it was loaded is loaded again; false with the cause when it cannot be any
  // more (the engine is then not in use).
  bool attach(std::shared_ptr<const Song> song, std::string& error);
  // Silences and gives the engine back.
  void detach();

  // The transport of the song open, in its own time. Each has taken effect when it returns:
  // the renderer has seen it, and nothing rendered before it is played any more. A play or
  // resume makes sure the output runs.
  void play(std::optional<uint32_t> fromMs, std::optional<uint32_t> toMs);
  void stop();
  void pause();
  void resume();
  void seek(uint32_t ms);
  // Where the song stands in what has been heard: what is rendered ahead of the sound card
  // counts only once it has been played. Call once the engine is ready.
  uint32_t positionMs() const;
  Mode mode() const;
  // The scheduler, whose readers take no lock; null before the engine is ready.
  const Scheduler* scheduler() const {
    const Rig* rig = ready();
    return rig ? &rig->scheduler : nullptr;
  }

  void advanceOffline(uint32_t ms);
  // Why the offline output's sound file could not be written; empty while all is well.
  std::string offlineOutputError() const;
  // Closes the offline output's sound file: its last frames and its end are written.
  void finishOfflineOutput() {
    if (wav_) wav_->close();
  }
  // Sets the synth's master gain (see settings()), clamped to kGains. Never waits for the disk.
  void setGain(float gain);
  // Writes a volume change not yet in the settings file now (tests and tools).
  void saveGainNow() { volumeSaver_.flush(); }
  // Speed, transpose and repeat, each clamped to its range (device_types.h): every change is
  // remembered in the settings file. Each setter takes effect on the song playing, from the
  // next block rendered, and never waits for the disk.
  void setSpeed(uint32_t speed);
  void setTranspose(int semitones);
  void setRepeat(Repeat repeat);
  // The song window's place, remembered in the settings file as the other keys are.
  void setSongWindow(const SongWindowPlace& place);
  // The loader has read the settings file: settings() holds what it says.
  bool settingsRead() const { return settingsRead_.load(); }
  // Writes the changes not yet in the settings file now (tests and tools).
  void saveControlsNow() { controlsSaver_.flush(); }
  // Mute and solo of the song open (see Scheduler::setMutedChannels), one bit per MIDI
  // channel: they hold for that song, each song opening with the options' sets. Straight on
  // the scheduler, from the next block it renders: nothing else of the song starts again.
  void setMutedChannels(uint16_t channels);
  void setSoloChannels(uint16_t channels);
  uint16_t mutedChannels() const;
  uint16_t soloChannels() const;
  // The A-B loop of the song open (see Scheduler::setLoop), each end set on its own: in force
  // once both are set, A before B. An end set where the song has already been rendered to is
  // taken from where the song is heard, so that it loops back at once; the rest goes straight
  // on the scheduler. A song opened has none.
  void setLoopStart(uint32_t ms);
  void setLoopEnd(uint32_t ms);
  void clearLoop();
  LoopState loopState() const;
  // Where the sound goes ("jack"; "": the sound server, else ALSA), remembered in the settings
  // file; the sound moves there once it plays, and goes the default way while it is missing.
  // A run's own output (EngineOptions::audioOutput) stays in force over it.
  void chooseOutput(const std::string& output);
  // The output chosen when another plays because it is missing; empty otherwise.
  std::string outputPlayingInstead();
  // The file of the song now open (empty: none), whose name the stream on the sound server
  // takes; read by the output's watcher, never on the caller's thread.
  void nameSong(const std::string& path);

  // Loads 'path' (empty: the system's default) on the loader thread while the current sound
  // plays on, then plays on with it from where the song stands (stopped or paused: from the
  // next play) and remembers the choice in the settings file (and for the program's life when
  // the file refuses it: notRemembered says why). One that cannot be used leaves
  // the current one playing and is not remembered. A choice made while another still loads
  // replaces it.
  void chooseSoundFont(const std::string& path);
  // Waits until no choice is loading (tests and tools).
  void waitForSoundFont();
  // A song plays and the output has no real device: it plays on in silence while the device
  // is reopened.
  bool soundLost() const;

  // The song open, its SoundFont and the settings it plays with, for a render of its own;
  // none while no song is open (the engine not ready).
  std::optional<SongRenderSetup> songRenderSetup() const;

  // Where the sound goes now, and whether the audio device is closed for idling.
  OutputKind activeOutput() const;
  bool audioDeviceAsleep();

  // ---- UI thread only, and for tests only: nothing in the product calls these -------------------

  // Runs 'command' on the scheduler under the engine's lock, from where the song was heard:
  // when it returns, the renderer has seen its effect and nothing rendered before it is
  // played any more.
  template <class Command>
  void command(Command&& command) {
    Rig* rig = ready();
    RenderAhead::CommandLock lock(renderLock_, rig ? rig->ahead.get() : nullptr);
    if (rig) rig->change(command);
  }
  Synth* synth() {
    Rig* rig = ready();
    return rig ? &rig->synth : nullptr;
  }
  // Makes the audio device stop asking for sound, as a failing sound card would.
  void simulateAudioDeviceFailure();
  // Times the output fell behind while a song played (see Output::underruns).
  uint64_t underruns() const;

  // ---- any thread but the audio thread: each takes a lock ---------------------------------------

  // The settings the engine plays with, every key with its value; kept here so that a rebuilt
  // synth gets them too. The defaults until the loader has read the settings file, first thing
  // as it starts (and again when the file's place changes); then the file's, except for those
  // set before. Every change is remembered there. The soundfont key is the choice to play at
  // the next start; soundFontState() says what plays.
  SequencerSettings settings() const;
  // Why the last volume written could not be remembered; empty when it was.
  std::string volumeNotRemembered() const { return volumeSaver_.lastError(); }
  // The writes of volume, speed, transpose and repeat that failed, and why the last one did.
  SettingsNotRemembered notRemembered() const;
  // The SoundFont played with and the choice it comes from.
  using SoundFontState = sequencer::SoundFontState;
  SoundFontState soundFontState() const;

 private:
  Engine() = default;

  // Everything the loader thread builds: synth, SoundFont, scheduler, output.
  struct Rig final : Renderer {
    Rig(std::mutex& lock, int cpuCores) : renderLock(lock), synth(cpuCores), scheduler(synth) {}
    ~Rig() override {
      output.reset();
      ahead.reset();
    }
    // ---- audio thread only: the output that renders straight from the scheduler -----------------

    // Silence when the lock is taken.
    // Real time: never blocks (it only tries the lock), never allocates, never logs.
    bool renderOrSilence(float* left, float* right, size_t frames) noexcept override;
    // The null output's silent clock: waits for the lock, so never the sound card's callback.
    void renderWaiting(float* left, float* right, size_t frames) override;

    // ---- any thread -----------------------------------------------------------------------------

    bool idle() const override { return scheduler.idle(); }
    bool playing() const override { return scheduler.mode() == Mode::Playing; }

    // ---- UI thread (and the loaders) only -------------------------------------------------------

    // Under the engine's lock: the synth's gain, and the ring's for what it renders from now.
    void setGain(float gain) {
      synth.setGain(gain);
      if (ahead) ahead->setGain(gain);
    }

    // The engine's lock for anyone but the renderer (see RenderAhead::CommandLock).
    RenderAhead::CommandLock lock() { return RenderAhead::CommandLock(renderLock, ahead.get()); }

    // Under the engine's lock: runs 'change' on the scheduler set back to where the song was
    // heard, and throws away what was rendered ahead of it.
    template <class Change>
    void change(Change&& change) {
      if (ahead)
        ahead->change(change);
      else
        change(scheduler);
    }

    std::mutex& renderLock;
    Synth synth;
    Scheduler scheduler;
    std::unique_ptr<RenderAhead> ahead;  // the sound card's: renders ahead of it
    Limiter limiter;  // the end of the chain of the outputs that render straight from it
    std::unique_ptr<Output> output;  // built last, destroyed first
    bool ready = false;
    std::string error;
    // What the sound was loaded from, to load it again: written under the engine's lock.
    std::string chosen;
    bool onlyChosen = false;  // named on a command line: no default instead
    std::string settingsFile;
  };

  // 'saved' is the choice to play unless the options name one: the settings file's, or the one
  // this program made since.
  static std::unique_ptr<Rig> build(EngineOptions options, std::string settingsFile,
                                    std::string saved, std::shared_ptr<SoundFile> wav,
                                    std::mutex& lock);
  using FileStamp = kernel::FileStamp;
  static std::optional<FileStamp> stampOf(const std::string& path);
  // Loader thread: reads the song and keeps its samples loaded; null when the file changed.
  std::shared_ptr<const Song> preread(const std::string& path, const FileStamp& stamp, Rig& rig,
                                      bool wholeFont);
  // The one way a new sound goes into the synth while the old one plays on. 'make' builds it
  // outside the engine's lock, into the slot (false: give up); 'install' runs under the render
  // lock and fontMutex_, puts the sound in with 'exchange' (or leaves the one playing) and
  // returns false to have another made when the song or the SoundFont changed meanwhile. The
  // sound taken out is freed outside the lock and its memory given back to the system.
  void installSound(Rig& rig, const std::function<bool(std::unique_ptr<SynthSound>&)>& make,
                    const std::function<bool(const std::function<void()>& exchange)>& install);
  // The rig once the loader has finished with it; null while it still builds. UI thread only:
  // it asks whether the loader is joined, and the loader writes the rig until then.
  Rig* ready() const { return loader_.joinable() ? nullptr : rig_.get(); }
  void tearDown();
  // Finds the settings file's place, when configure() has not.
  void findSettingsPlace();
  // Makes sure the output runs before playing starts.
  void wakeOutput();
  // Under the render lock: the synth and the scheduler play as 'settings' say.
  void playAs(const SequencerSettings& settings);
  // Takes 'changes', within their ranges, as set at this place: in force at once on the rig
  // that plays, if any, and remembered in the settings file by 'saver'. UI thread.
  void setSettings(const SequencerSettings& changes, SettingsSaver& saver);
  // Writes the SoundFont chosen to the settings file now; why it could not be, or empty.
  std::string rememberChoice(const std::string& file, const std::string& path);
  // A saver's write failed (see SettingsSaver::Failed): counted for notRemembered(), or said
  // on standard error at the end.
  void saveFailed(const std::string& reason, bool atEnd);

  // The SoundFont loader thread (engine_soundfont.cpp).
  struct Choice {
    std::string path;
    std::shared_ptr<const SongNotes> notes;  // the open song's, as 'version' counts them
    uint64_t version = 0;
  };
  // The body of the thread: takes the choices until none is left.
  void loadChosenSoundFonts();
  // The choice pending, taken; none when there is none, and the thread is then done.
  std::optional<Choice> nextChoice();
  // The font playing chosen again, by its name or as the default it is: taken with nothing
  // changed but the choice, 'inUse' its file. False when another font is chosen.
  bool keepPlaying(Rig& rig, const std::string& path, std::string& inUse);
  // Loads the font chosen, cut to the open song, and plays on with it, 'inUse' its file; else
  // 'cause' says why not. False when a later choice replaced it before it was heard.
  bool exchangeFor(Rig& rig, Choice& choice, std::string& inUse, std::string& cause);
  // Under the render lock and fontMutex_: 'path' is the choice in force, and the one a rebuilt
  // engine plays.
  void holdChoice(Rig& rig, const std::string& path);
  // Tells how a choice ended: 'inUse' plays ('failure' empty), or the choice was not taken.
  void finishChoice(const std::string& path, const std::string& inUse, const std::string& failure,
                    const std::string& notRemembered);

  EngineOptions options_;
  std::string settingsFile_;  // where configure() found the settings file
  bool configured_ = false;
  // Opened when the engine is configured, so that a file that cannot be written is known
  // before anything plays; the offline output shares it.
  std::shared_ptr<SoundFile> wav_;
  std::mutex renderLock_;     // taken by every thread that renders (see the top)
  std::unique_ptr<Rig> rig_;  // written by the loader thread until it is joined
  std::thread loader_;
  bool loaderStarted_ = false;
  std::optional<FileStamp> prereadStamp_;  // the file the loader reads, as it was
  std::shared_ptr<const Song> preread_;    // written by the loader thread until it is joined
  bool songOpen_ = false;
  std::atomic<bool> settingsRead_{false};  // set by the loader once it has read the file
  // The A-B loop's ends as the UI set them.
  std::optional<uint32_t> loopStartMs_;
  std::optional<uint32_t> loopEndMs_;
  // Puts the A-B loop set into force (or takes it out).
  void applyLoop();
  std::shared_ptr<const Song> openSong_;  // the song attached, while it is
  std::string openSongPath_;              // its file, as nameSong() named it
  // What the savers' failed writes leave to tell; declared before the savers, which may still
  // fail a write as they go.
  mutable std::mutex noticeMutex_;
  SettingsNotRemembered notRemembered_;
  bool choiceWriting_ = false;  // a SoundFont choice is written: it tells its own failure
  // Each writes what is left when the program ends. A volume slider is written once it has
  // stood still; the other keys a short spell after the first change (a SoundFont chosen at
  // once: its loader waits for the write).
  SettingsSaver volumeSaver_{
      std::chrono::milliseconds(500), SettingsSaver::Quiet::AfterLastChange,
      [this](const std::string& reason, bool atEnd) { saveFailed(reason, atEnd); }};
  SettingsSaver controlsSaver_{
      std::chrono::milliseconds(300), SettingsSaver::Quiet::AfterFirstChange,
      [this](const std::string& reason, bool atEnd) { saveFailed(reason, atEnd); }};

  // SoundFont choices: the pending one and what the loader needs of the open song.
  mutable std::mutex fontMutex_;
  std::thread fontLoader_;
  bool fontLoaderRunning_ = false;
  bool choicePending_ = false;
  std::string pendingChoice_;
  std::shared_ptr<const SongNotes> songNotes_ = std::make_shared<SongNotes>();
  uint64_t songPresetsVersion_ = 0;
  SoundFontState fontState_;
  // Also under fontMutex_, for the loader reads the settings file: the settings in force (see
  // settings()), and those set at this place since the file was read, which the file's, older,
  // do not replace. A SoundFont chosen is kept for a rebuilt engine also when the settings file
  // could not be written.
  SequencerSettings inForce_ = SequencerSettings::defaults();
  SequencerSettings setHere_;
};

}  // namespace brisola::sequencer
