#pragma once
// The player window: its controls (FrmmainControls), the player it owns, the play state that
// ties the transport buttons to playback, and the drag flag of the slider.
//
// OPEN chooses a file through the file-open dialog and loads it the same way.
//
// Two timers drive it. tmrStart ticks once, 100 ms after creation, and loads the files the
// command line named (split by main(), which hands them over). tmrMain ticks every 50 ms: it
// copies the playback position into the slider (or, while the slider is dragged, the slider
// into the playback position), then selects the transport button matching the play state;
// selecting a button runs its Click. A third, tmrRefusal, ends what the label says of files
// handed over that could not be opened.
//
// The desktop's requests (media controls, files handed over, files dropped) arrive as
// PlayerControls calls, and each runs the window's own actions: a transport button's Click,
// the slider's seek, Stop and the load sequence as OPEN does. Several files given together
// form a queue: at the end of one song the next loads and plays.
//
// The desktop's requests (frmmain_desktop.cpp) run the handlers (frmmain.cpp), which run the
// load sequence and the queue's loading (frmmain_loading.cpp); no file calls back up.
//
// UI thread only. Every handler runs on the UI thread, one at a time; a Click raised by the
// state mirroring runs nested inside the tick.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/cCommonDlg.h"
#include "platform/desktop/file_arguments.h"
#include "platform/desktop/player_controls.h"
#include "player/clsMIDI.h"
#include "window/frmmain_controls.h"
#include "window/play_queue.h"

class frmmain : public QWidget, public brisola::desktop::PlayerControls {
  Q_OBJECT

 public:
  // Builds the window, centred on its screen, and starts both timers; 'startupFiles' are
  // what the command line named, loaded by the start-up timer.
  explicit frmmain(brisola::desktop::FileArguments startupFiles = {}, QWidget* parent = nullptr);
  ~frmmain() override;

  // PlayerControls: the desktop's requests (frmmain_desktop.cpp).
  brisola::desktop::PlayerState playerState() override;
  double volume() override;
  void setVolume(double volume) override;
  double rate() override;
  void setRate(double rate) override;
  double slowestRate() override;
  double fastestRate() override;
  brisola::desktop::LoopStatus loopStatus() override;
  void setLoopStatus(brisola::desktop::LoopStatus status) override;
  void playSong() override;
  void pauseSong() override;
  void stopSong() override;
  void seekSong(int64_t ms) override;
  void openFiles(const std::vector<std::string>& paths) override;
  void nextSong() override;
  void previousSong() override;
  void raiseWindow() override;
  void quitPlayer() override;

 protected:
  // Unload: releases the player (stop, close) and ends the program.
  void closeEvent(QCloseEvent* event) override;
  // Shown, the window takes the keyboard, as a program just started does; with no window
  // manager to give it, nothing else would.
  void showEvent(QShowEvent* event) override;
  // MIDI files dropped on the window load as OPEN loads them; anything else is refused, and
  // files that are no songs are named in the label.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  clsMIDI& player() {  // creates the player on first use
    if (!objPlayer) objPlayer = std::make_shared<clsMIDI>();
    return *objPlayer;
  }

  // frmmain_loading.cpp:
  // The load sequence of start-up and OPEN: open, slider range, label, play state. Raises
  // when the file cannot be opened, with the device's reason in refusal_.
  void loadSequence(const std::string& path);
  // tmrStart's tick: loads the start-up files, once.
  void tmrStart_Timer();
  // The files named on the command line make the queue, and the first that opens loads;
  // raises when none does.
  void loadStartupFiles();
  // Loads the queue's current file, or the first after it that opens, taking out those that
  // do not. The label names them, and 'leftOut' too (files given that never made the queue);
  // when none opens it says why, and this raises.
  void loadFirstThatOpens(const std::vector<std::string>& leftOut);
  // loadFirstThatOpens() for OPEN and the desktop, whose handlers let no error out.
  void loadQueued(const std::vector<std::string>& leftOut = {});
  // Stops as the Stop button does, then loadQueued().
  void stopAndLoadQueued(const std::vector<std::string>& leftOut = {});
  // Files from the desktop (handed over, dropped): those whose first bytes may begin a song
  // make the queue and play, the others are named. When none is a song, what plays plays on,
  // the label says why (sayRefused), and this returns false.
  bool handOver(const std::vector<std::string>& paths);
  // Why 'path' (and 'more' others) cannot be opened, in the load's own words. With a song
  // loaded, said under its path until tmrRefusal ticks; with none, said as OPEN says it.
  void sayRefused(const std::string& path, const std::string& reason, size_t more);
  // tmrRefusal's tick: the label names the song alone again.
  void tmrRefusal_Timer();

  // frmmain.cpp:
  void tmrMain_Timer();
  void positionStep();
  void mirrorPlayState();
  // At the end of a song with more queued, the next one loads (and the next tick plays it).
  void advanceQueueAtEnd();
  // Whether the song plays, as the desktop sees it: playing until the device has stopped at
  // the end, and then paused there, where the window shows it; it reads playing during a
  // drag (whose seeks stop the device) and from the moment a song just loaded is due to start.
  brisola::desktop::PlaybackStatus playbackStatus();
  // Play as the Play button does; a song that has played to its end starts again, as Stop and
  // then Play would.
  void playOrRestart();
  // While a song plays with no real sound output the label says so; the path comes back with
  // the sound.
  void soundOutputStep();
  // A change of volume, speed, transpose or repeat that the settings file refused is said in
  // the label, as the SoundFont menu says a choice it refused: the change holds all the same.
  void settingsStep();
  void sldNav_MouseDown(int button);
  void sldNav_MouseUp(int button);
  void sldNav_Change();
  void seekToThumb();
  void optPause_Click();
  void optPlay_Click();
  void optStop_Click();
  void cmdOpen_Click();

  brisola::window::FrmmainControls controls_;
  std::shared_ptr<clsMIDI> objPlayer;
  std::unique_ptr<cCommonDlg> objDialog;  // made by the first OPEN, kept for the window's life
  int16_t blnDragging = 0;                // True is -1, False is 0
  uint8_t bytPlayState = 0;               // 0 stopped, 1 playing, 2 paused

  brisola::desktop::FileArguments startupFiles_;  // until tmrStart has loaded them
  brisola::window::PlayQueue queue_;
  bool dragCarriesFiles_ = false;  // the drag now over the window carries local files
  std::string loadedPath_;         // the song the last load opened; empty when it failed
  std::string refusal_;            // why the device refused the last load; empty when it opened
  QString refusalSaid_;            // what the label says of refused files until tmrRefusal ticks
  uint64_t loads_ = 0;             // successful loads, for the desktop's track ids
  uint64_t settingsFailuresSeen_ = 0;  // the settings file's refusals the label has said
};
