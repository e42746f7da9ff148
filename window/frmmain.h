#pragma once
// The player window: its controls (FrmmainControls), the player it owns, the play state that
// ties the transport buttons to playback, and the drag flag of the slider.
//
// OPEN chooses a file through the file-open dialog and loads it the same way.
//
// Two timers drive it. tmrStart ticks once, 100 ms after creation, and loads the file named
// on the command line. tmrMain ticks every 50 ms: it copies the playback position into the
// slider (or, while the slider is dragged, the slider into the playback position), then
// selects the transport button matching the play state; selecting a button runs its Click.
//
// UI thread only. Every handler runs on the UI thread, one at a time; a Click raised by the
// state mirroring runs nested inside the tick.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/cCommonDlg.h"
#include "player/clsMIDI.h"
#include "window/frmmain_controls.h"

class frmmain : public QWidget {
  Q_OBJECT

 public:
  // Builds the window, centred on its screen, and starts both timers.
  explicit frmmain(QWidget* parent = nullptr);
  ~frmmain() override;

 protected:
  // Unload: releases the player (stop, close) and ends the program.
  void closeEvent(QCloseEvent* event) override;

 private:
  clsMIDI& player();  // creates the player on first use
  // The load sequence of start-up and OPEN: open, slider range, label, play state.
  void loadSequence(const std::string& path);
  // The OPEN action's load of the chosen file. A file the device refuses leaves its message in
  // the label; the error ends here, since no exception may leave a Qt event handler.
  void loadChosenFile(const std::string& path);

  void tmrStart_Timer();
  void tmrMain_Timer();
  void positionStep();
  void mirrorPlayState();
  // While a song plays with no real sound output the label says so; the path comes back with
  // the sound.
  void soundOutputStep();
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
};
