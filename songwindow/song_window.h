#pragma once
// The song's own window, beside the player's: the song that plays, its title and copyright,
// the time played and its length in the song's own time, its tempo and its time and key
// signatures as they change, what it plays with (speed, transpose, repeat, volume,
// SoundFont), its words in time (the line being sung, the part sung marked, and the next
// line) and the channels it uses, each with its instrument, track and a light that shows it
// sounding, with its Mute and Solo, and the A-B loop (A and B set where the song is heard,
// Clear) with what loops now. It follows whatever song the sequencer has open, on a 50 ms
// timer of its own that runs while it is shown, and it remembers in the settings file whether
// it is open and its size. Every part is named for assistive technology and reachable with Tab.
// UI thread only.

#include <QWidget>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "platform/sequencer/reader/song_facts.h"

class QLabel;
class QMenu;
class QPushButton;
class QTableWidgetItem;
class QTableWidget;
class QTimer;
class QHBoxLayout;

namespace brisola::songwindow {

class SongWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of its own, owned by 'owner' (the player's window), closed at first.
  explicit SongWindow(QWidget* owner);
  ~SongWindow() override;

  // The song window of 'owner', made on first use.
  static SongWindow& of(QWidget* owner);

  // Opens or closes it, as the user does, and remembers which.
  void toggle();
  // Opens it as the settings file last left it, once the engine has read the file, unless the
  // user has opened or closed it already.
  void restore();

  // What it shows now (tests): brought up to date by the timer.
  QLabel* lyricLine() const { return lyricLine_; }
  QLabel* nextLine() const { return nextLine_; }
  // A row for each channel the song uses, whose channel cell holds its number from 0
  // (Qt::UserRole), with its Mute and Solo switches (check boxes of the table) in the columns
  // muteColumn() and soloColumn(); the loop's controls in loopRow().
  QTableWidget* channels() const { return channels_; }
  static int muteColumn();
  static int soloColumn();
  QHBoxLayout* loopRow() const { return loopRow_; }
  QPushButton* loopStartButton() const { return loopStart_; }
  QPushButton* loopEndButton() const { return loopEnd_; }
  QPushButton* clearLoopButton() const { return clearLoop_; }
  QLabel* loopText() const { return loopText_; }
  // Brings everything up to date with the song as it stands now.
  void refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  void remember();
  void takeSong(const std::string& path, uint64_t opens);
  void showSong();
  void showTime(uint32_t positionMs, uint32_t lengthMs);
  void showLyrics(uint32_t positionMs);
  void showChannels(uint32_t positionMs);
  void showPlayingWith();
  void showSwitches();
  void showLoop();
  void switchChanged(QTableWidgetItem* item);

  QTimer* timer_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* copyright_ = nullptr;
  QLabel* information_ = nullptr;
  QLabel* time_ = nullptr;
  QLabel* tempo_ = nullptr;
  QLabel* timeSignature_ = nullptr;
  QLabel* keySignature_ = nullptr;
  QLabel* playingWith_ = nullptr;
  QLabel* lyricLine_ = nullptr;
  QLabel* nextLine_ = nullptr;
  QTableWidget* channels_ = nullptr;
  QHBoxLayout* loopRow_ = nullptr;
  QPushButton* loopStart_ = nullptr;
  QPushButton* loopEnd_ = nullptr;
  QPushButton* clearLoop_ = nullptr;
  QLabel* loopText_ = nullptr;
  bool showingSwitches_ = false;  // the switches are being set to the engine's state

  bool placed_ = false;       // moved beside the player's window as it was first shown
  bool restored_ = false;     // the settings file's place has been taken
  bool remembering_ = false;  // shows and sizes are the user's from now on
  uint64_t songOpens_ = 0;    // the open the facts are of
  std::string songPath_;
  std::future<sequencer::SongFacts> reading_;
  std::shared_ptr<const sequencer::SongFacts> facts_;
  int lyricShown_ = -1;  // the line shown and how much of it is sung, to redraw only a change
  size_t sungShown_ = SIZE_MAX;
};

// The key that opens and closes the song window while the player's window has the focus.
inline constexpr QKeyCombination kSongWindowKey = Qt::CTRL | Qt::Key_L;

// Adds "Song window" to the player's context menu, ticked while it is open; it opens and
// closes the song window of 'owner'.
void addSongWindowEntry(QMenu* menu, QWidget* owner);
// Makes kSongWindowKey open and close the song window of 'owner' while 'owner' has the focus,
// and opens it at start-up when the settings file left it open, once the engine has read it.
void installSongWindow(QWidget* owner);

}  // namespace brisola::songwindow
