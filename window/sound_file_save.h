#pragma once
// "Save as sound file…" in the window's context menu: the file-save dialog, with the kinds of
// sound file as its filters, then the render of the song open (see SongRender) in a small
// window of its own, its progress, the time left and a Cancel button, which says at the end
// how it went. The song plays on meanwhile; the player window is left as it is.
// UI thread only.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <string>

#include "platform/sequencer/song_render.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace brisola::window {

// Adds the entry to 'menu', enabled while a song is open; its windows belong to 'window'.
void addSoundFileSave(QMenu* menu, QWidget* window);

// Asks where to save the song open and starts the render there: the render's window, or
// null when the dialog was cancelled or the render could not start (a message says why).
class RenderWindow;
RenderWindow* saveAsSoundFile(QWidget* window);

// The small window of one render. Closing it cancels a render still going. Deletes itself
// when closed.
class RenderWindow : public QDialog {
  Q_OBJECT

 public:
  RenderWindow(std::unique_ptr<sequencer::SongRender> render, QWidget* owner);
  ~RenderWindow() override;

  sequencer::SongRender& render() { return *render_; }

 signals:
  // The render has ended, however it did; the window stays open with what it says.
  void ended();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void step();
  void cancelOrClose();
  void finish();

  std::unique_ptr<sequencer::SongRender> render_;
  QProgressBar* bar_;
  QLabel* status_;
  QPushButton* button_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool ended_ = false;
};

}  // namespace brisola::window
