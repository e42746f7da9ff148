/*
 * Shows the open song in a window of its own beside the player: title, time, tempo, words,
 * channels with mute and solo switches, and the loop. While the window is visible a timer calls
 * refresh(), which asks the sequencer for the song and position and passes them to the show
 * functions; hiding the window stops the timer. A newly opened song has its facts read on another
 * thread, and until they arrive the window shows what the sequencer alone can tell. Clicks go to
 * the sequencer first and the window is then redrawn from its answer, so the engine's state is
 * what is shown. Size and open state are written back through remember(), which stays silent until
 * the stored state was restored or the user toggled or closed the window.
 */
#include "songwindow/song_window.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/sequencer/device.h"
#include "platform/sequencer/soundfont_choice.h"
#include "window/accessibility.h"

namespace brisola::songwindow {

namespace {

constexpr int kTickMs = 50;  // as the player's main timer
// The order is the order of the table's columns, so the header labels in build() must follow it.
// kColumns comes last and so equals their number.
enum Column { kLight, kChannel, kInstrument, kBank, kProgram, kTrack, kMute, kSolo, kColumns };

QString text(const std::string& s) { return QString::fromStdString(s); }

// A value shown beside its caption, read by assistive technology as both.
void setValue(QLabel* label, const QString& caption, const QString& value) {
  // Runs at each tick: an unchanged text is left alone, which spares a repaint and keeps what the
  // user has selected in the label. A label whose first value is empty returns here too, without
  // an accessible name.
  if (label->text() == value) return;
  label->setText(value);
  // The name carries the caption as well, for example "Title: No song".
  label->setAccessibleName(caption + QStringLiteral(": ") + value);
}

// A label that the keyboard reaches and that assistive technology reads as it is focused.
QLabel* valueLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  // Titles and other texts come from the song file: as plain text, anything in them that looks
  // like markup is shown as written. lyricLine_ is switched to rich text later and has to escape
  // its words itself.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Off leaves the switch and shares the last return, so a value outside the enumeration reads "off"
// as well.
QString repeatText(sequencer::Repeat repeat) {
  switch (repeat) {
    case sequencer::Repeat::Off:
      break;
    case sequencer::Repeat::Song:
      return QStringLiteral("this song");
    case sequencer::Repeat::Queue:
      return QStringLiteral("the queue");
  }
  return QStringLiteral("off");
}

// A place in the song as the loop's text shows it: minutes, seconds and, where 'tenths', tenths.
QString loopPlace(uint32_t ms, bool tenths) {
  // Whole-number division cuts off and does not round: 83450 ms gives 83 seconds, so "1:23", and
  // with tenths 83450 % 1000 / 100 = 4, so "1:23.4".
  const uint32_t seconds = ms / 1000;
  QString said =
      QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  if (tenths) said += QStringLiteral(".%1").arg(ms % 1000 / 100);
  return said;
}

// What the loop row says is set: the A-B loop, else the song's own loop while it loops.
QString loopSaid(const sequencer::LoopState& loop) {
  // Both ends set: the text depends on whether the engine is looping. Ends of 10000 and 5000 ms
  // with no looping read "Loop 0:10.0 – 0:05.0: B must come after A".
  if (loop.startMs && loop.endMs) {
    const QString ends =
        QStringLiteral("%1 – %2").arg(loopPlace(*loop.startMs, true), loopPlace(*loop.endMs, true));
    return loop.looping ? QStringLiteral("Loop ") + ends
                        : QStringLiteral("Loop ") + ends + QStringLiteral(": B must come after A");
  }
  // From here on at most one end is set. Either one hides the song's own loop, which is mentioned
  // when neither A nor B is there.
  if (loop.startMs)
    return QStringLiteral("Loop from %1: set B").arg(loopPlace(*loop.startMs, true));
  if (loop.endMs) return QStringLiteral("Loop to %1: set A").arg(loopPlace(*loop.endMs, true));
  if (loop.songLoopInUse)
    return QStringLiteral("Loops as the song's game does: %1 – %2")
        .arg(loopPlace(loop.songStartMs.value_or(0), false),
             loop.songEndMs ? loopPlace(*loop.songEndMs, false) : QStringLiteral("the end"));
  // An empty text means no loop; showLoop() turns it into "none" for assistive technology.
  return QString();
}

// A channel's light: a dot, green while it is heard sounding, dark grey otherwise. An icon
// rather than a coloured character, so that a selected row's colours leave it as it is.
QIcon lightIcon(bool on) {
  static const auto make = [](QColor colour) {
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    painter.end();
    QIcon icon;
    // The same picture is given for the selected mode, because Qt would otherwise derive a tinted
    // one for a selected row.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected}) icon.addPixmap(dot, mode);
    return icon;
  };
  // Both icons are drawn at the first call and then reused. They cannot be globals: a QPixmap
  // needs the application object to exist first.
  static const QIcon green = make(QColor(0x2e, 0xc2, 0x4b));
  static const QIcon dark = make(QColor(0x50, 0x50, 0x50));
  return on ? green : dark;
}

// Remembers one title, since showPlayingWith() asks at each tick and the SoundFont seldom changes.
// The statics have no lock, so this belongs to the UI thread.
QString soundFontTitle(const std::string& path) {
  static std::string known;  // the last one asked, and its title
  static QString title;
  if (path != known) {
    known = path;
    title = path.empty() ? QString() : text(sequencer::titleOfSoundFont(path));
  }
  return title;
}

}  // namespace

// Qt::Window makes this a top-level window although it has a parent. The owner still deletes it,
// and of() finds it again among the owner's children.
SongWindow::SongWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("songWindow"));
  setWindowTitle(QStringLiteral("Song"));
  build();
  // The stored place may not be known yet; the default size then serves until restore() or the
  // user changes it.
  const sequencer::SongWindowPlace place =
      sequencer::songWindowPlace().value_or(sequencer::SongWindowPlace{});
  resize(place.size.width, place.size.height);
  timer_ = new QTimer(this);
  // Set up but not started: showEvent() starts it, so a window that is not shown asks the engine
  // nothing.
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, &SongWindow::refresh);
}

SongWindow::~SongWindow() {
  // A song still being read is waited for: its thread must not outlive what it fills.
  if (reading_.valid()) reading_.wait();
}

// Gives the owner's one song window and makes it at the first call. Code that must not create a
// window has to look with findChild() first, as addSongWindowEntry() does.
SongWindow& SongWindow::of(QWidget* owner) {
  if (auto* found = owner->findChild<SongWindow*>(QString(), Qt::FindDirectChildrenOnly))
    return *found;
  return *new SongWindow(owner);
}

void SongWindow::build() {
  auto* layout = new QVBoxLayout(this);

  title_ = valueLabel(this);
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  big.setBold(true);
  title_->setFont(big);
  title_->setWordWrap(true);
  copyright_ = valueLabel(this);
  copyright_->setWordWrap(true);
  information_ = valueLabel(this);
  information_->setWordWrap(true);
  layout->addWidget(title_);
  layout->addWidget(copyright_);
  layout->addWidget(information_);

  auto* facts = new QFormLayout;
  time_ = valueLabel(this);
  tempo_ = valueLabel(this);
  timeSignature_ = valueLabel(this);
  keySignature_ = valueLabel(this);
  playingWith_ = valueLabel(this);
  playingWith_->setWordWrap(true);
  facts->addRow(QStringLiteral("Time"), time_);
  facts->addRow(QStringLiteral("Tempo"), tempo_);
  facts->addRow(QStringLiteral("Time signature"), timeSignature_);
  facts->addRow(QStringLiteral("Key"), keySignature_);
  facts->addRow(QStringLiteral("Plays with"), playingWith_);
  layout->addLayout(facts);

  auto* words = new QGroupBox(QStringLiteral("Words"), this);
  auto* wordsLayout = new QVBoxLayout(words);
  lyricLine_ = valueLabel(words);
  // The one value label with rich text, for the underlined sung part; showLyrics() must therefore
  // escape what it puts in.
  lyricLine_->setTextFormat(Qt::RichText);
  lyricLine_->setObjectName(QStringLiteral("lyricLine"));
  QFont sung = lyricLine_->font();
  sung.setPointSizeF(sung.pointSizeF() * 1.5);
  lyricLine_->setFont(sung);
  lyricLine_->setWordWrap(true);
  nextLine_ = valueLabel(words);
  nextLine_->setObjectName(QStringLiteral("nextLine"));
  nextLine_->setWordWrap(true);
  nextLine_->setForegroundRole(QPalette::PlaceholderText);
  wordsLayout->addWidget(lyricLine_);
  wordsLayout->addWidget(nextLine_);
  layout->addWidget(words);

  // One row a channel; a channel's own switches go in columns of their own beside it, the
  // loop's controls in the row below.
  auto* channels = new QGroupBox(QStringLiteral("Channels"), this);
  auto* channelsLayout = new QVBoxLayout(channels);
  // No rows yet: showSong() adds one for each channel in use when the song's facts are there.
  channels_ = new QTableWidget(0, kColumns, channels);
  channels_->setObjectName(QStringLiteral("channels"));
  channels_->setAccessibleName(QStringLiteral("Channels"));
  channels_->setHorizontalHeaderLabels({QStringLiteral("Sounding"), QStringLiteral("Channel"),
                                        QStringLiteral("Instrument"), QStringLiteral("Bank"),
                                        QStringLiteral("Program"), QStringLiteral("Track"),
                                        QStringLiteral("Mute"), QStringLiteral("Solo")});
  channels_->verticalHeader()->hide();
  channels_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  channels_->setSelectionBehavior(QAbstractItemView::SelectRows);
  channels_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab leaves the table for the next control; otherwise it would step through the cells and the
  // loop buttons would be hard to reach by keyboard.
  channels_->setTabKeyNavigation(false);
  channels_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  channels_->horizontalHeader()->setSectionResizeMode(kInstrument, QHeaderView::Stretch);
  channels_->horizontalHeader()->setSectionResizeMode(kTrack, QHeaderView::Stretch);
  channelsLayout->addWidget(channels_);
  // A switch is toggled by a click of its box, or by Space on its cell (the arrow keys move
  // through the table).
  connect(channels_, &QTableWidget::itemChanged, this, &SongWindow::switchChanged);

  // The loop's ends are set where the song is heard now, as the time above shows it.
  loopRow_ = new QHBoxLayout;
  loopStart_ = new QPushButton(QStringLiteral("&A"), channels);
  loopStart_->setAccessibleName(QStringLiteral("Loop start (A)"));
  loopStart_->setToolTip(QStringLiteral("Loop from here (Alt+A)"));
  loopEnd_ = new QPushButton(QStringLiteral("&B"), channels);
  loopEnd_->setAccessibleName(QStringLiteral("Loop end (B)"));
  loopEnd_->setToolTip(QStringLiteral("Loop back to A from here (Alt+B)"));
  clearLoop_ = new QPushButton(QStringLiteral("C&lear"), channels);
  clearLoop_->setAccessibleName(QStringLiteral("Clear loop"));
  clearLoop_->setToolTip(QStringLiteral("Play on with no loop (Alt+L)"));
  loopText_ = valueLabel(channels);
  loopText_->setObjectName(QStringLiteral("loopText"));
  loopRow_->addWidget(loopStart_);
  loopRow_->addWidget(loopEnd_);
  loopRow_->addWidget(clearLoop_);
  loopRow_->addWidget(loopText_, 1);
  connect(loopStart_, &QPushButton::clicked, this, [this] {
    sequencer::setLoopStart(sequencer::openSong().positionMs);
    // Redrawn at once from the engine's state, without waiting for the next tick.
    showLoop();
  });
  connect(loopEnd_, &QPushButton::clicked, this, [this] {
    sequencer::setLoopEnd(sequencer::openSong().positionMs);
    showLoop();
  });
  connect(clearLoop_, &QPushButton::clicked, this, [this] {
    sequencer::clearLoop();
    showLoop();
  });
  channelsLayout->addLayout(loopRow_);
  layout->addWidget(channels, 1);

  // Selectable text takes only clicks of itself: Tab reaches each value too.
  for (QLabel* label : {title_, copyright_, information_, time_, tempo_, timeSignature_,
                        keySignature_, playingWith_, lyricLine_, nextLine_, loopText_})
    label->setFocusPolicy(Qt::StrongFocus);
  // Each call puts its second widget right after its first, so the chain is built from front to
  // back; a new value needs its link in the right place here.
  setTabOrder(title_, copyright_);
  setTabOrder(copyright_, information_);
  setTabOrder(information_, time_);
  setTabOrder(time_, tempo_);
  setTabOrder(tempo_, timeSignature_);
  setTabOrder(timeSignature_, keySignature_);
  setTabOrder(keySignature_, playingWith_);
  setTabOrder(playingWith_, lyricLine_);
  setTabOrder(lyricLine_, nextLine_);
  setTabOrder(nextLine_, channels_);
  setTabOrder(channels_, loopStart_);
  setTabOrder(loopStart_, loopEnd_);
  setTabOrder(loopEnd_, clearLoop_);
  setTabOrder(clearLoop_, loopText_);
  // Comes last because it fills widgets made above. With no song taken yet it shows "No song" and
  // leaves the table without facts.
  showSong();
}

// Sets both flags before the visibility changes, so that a later restore() does nothing and the
// resize that may come with showing is already stored.
void SongWindow::toggle() {
  restored_ = true;  // the user's choice stands over the file's
  remembering_ = true;
  setVisible(!isVisible());
  if (isVisible()) {
    raise();
    activateWindow();
  }
  // Called after the change, since remember() stores what isVisible() says at that moment.
  remember();
}

// Applies the stored size and open state once. While the settings have not been read it returns
// with restored_ still false, so it can be called again.
void SongWindow::restore() {
  if (restored_) return;
  const std::optional<sequencer::SongWindowPlace> place = sequencer::songWindowPlace();
  if (!place) return;
  restored_ = true;
  resize(place->size.width, place->size.height);
  if (place->open) {
    // Opened with the program: the player's window keeps the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
  }
  // Set last: the resize and show above raise events that call remember(), and these must not
  // write back what was just read.
  remembering_ = true;
}

// Stores the open state and size together. Before remembering_ is set, a call would overwrite the
// user's stored choice with start-up values.
void SongWindow::remember() {
  if (!remembering_) return;
  sequencer::setSongWindowPlace({isVisible(), {width(), height()}});
}

void SongWindow::closeEvent(QCloseEvent* event) {
  // Closed by the user: closed at the next start too.
  event->accept();
  QWidget::closeEvent(event);
  // During the close event the window still counts as visible, so storing now would record it as
  // open. The call waits for the event loop, when it is hidden, and is dropped if the window is
  // destroyed first.
  QTimer::singleShot(0, this, [this] {
    remembering_ = true;
    restored_ = true;
    remember();
  });
}

void SongWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize made by code before the window is shown is not a choice of the user and is not
  // stored.
  if (isVisible()) remember();
}

void SongWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Placed at the first showing alone; later the window comes back where the user left it.
  if (!placed_) {
    placed_ = true;
    QWidget* owner = parentWidget();
    if (owner && owner->screen()) {
      // First shown beside the player's window: on its right, its left, below or above it,
      // the first where the screen has room; else as far right as the screen goes, the
      // player's window kept in front.
      const QRect room = owner->screen()->availableGeometry();
      // The frame is included, so the window does not cover the player's title bar or borders.
      // With the frame's right() at 499, the first place starts at 499 + 8 = 507.
      const QRect player = owner->frameGeometry();
      constexpr int kGap = 8;
      const QPoint places[] = {
          {player.right() + kGap, player.top()},
          {player.left() - kGap - width(), player.top()},
          {player.left(), player.bottom() + kGap},
          {player.left(), player.top() - kGap - height()},
      };
      const QPoint* fits = std::find_if(std::begin(places), std::end(places), [&](QPoint at) {
        return room.contains(QRect(at, size()));
      });
      QPoint at = fits != std::end(places) ? *fits : places[0];
      // std::clamp needs its upper bound not below the lower one: the inner max ensures this when
      // the window is wider than the screen, and the left edge then wins. With room from 0 to 1919
      // and a width of 500, an x of 1600 becomes 1419.
      at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
      at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
      move(at);
      // The window overlaps the player here. The raise is put off until this showing is done, as
      // showing would bring this window to the front again.
      if (fits == std::end(places)) QTimer::singleShot(0, owner, [owner] { owner->raise(); });
    }
  }
  // Drawn before the first tick, since everything may have changed while the timer stood still.
  refresh();
  timer_->start();
}

void SongWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
}

void SongWindow::keyPressEvent(QKeyEvent* event) {
  // The modifiers must be exactly Ctrl, so Ctrl+Shift+L is passed on. Leaving through close() runs
  // closeEvent(), which stores the window as closed.
  if (event->key() == Qt::Key_Escape ||
      (event->key() == Qt::Key_L && event->modifiers() == Qt::ControlModifier)) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// One tick. The order matters: a new song first drops the old facts, then a finished read is
// taken, and then the values are drawn, so the old song's facts are not shown against the new
// one's position.
void SongWindow::refresh() {
  const sequencer::OpenSong song = sequencer::openSong();
  // The count of opens is compared as well as the path: the same file opened again may have new
  // contents and is read again.
  if (song.opens != songOpens_ || song.path != songPath_) takeSong(song.path, song.opens);
  // Waiting for zero seconds only asks whether the read is done. get() then empties the future, so
  // this branch runs once for each read.
  if (reading_.valid() && reading_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    facts_ = std::make_shared<const sequencer::SongFacts>(reading_.get());
    lyricShown_ = -1;
    showSong();
  }
  // While the sequencer gives a length of 0, the length read from the file stands in.
  const uint32_t length = facts_ && song.lengthMs == 0 ? facts_->lengthMs : song.lengthMs;
  showTime(song.positionMs, length);
  showLyrics(song.positionMs);
  showChannels(song.positionMs);
  showPlayingWith();
  showLoop();
}

// Lets callers outside name these columns, as the enumeration is local to this file.
int SongWindow::muteColumn() { return kMute; }
int SongWindow::soloColumn() { return kSolo; }

// Forgets the old song and starts reading the new one. An empty path means no song: nothing is
// read and the window is cleared.
void SongWindow::takeSong(const std::string& path, uint64_t opens) {
  songOpens_ = opens;
  songPath_ = path;
  facts_.reset();
  lyricShown_ = -1;
  // A read of the previous song still running is waited for, which holds up the UI thread until it
  // ends; its result is then dropped, so it cannot be taken for the new song's.
  if (reading_.valid()) reading_.wait();
  reading_ = {};
  // Read off the UI thread: a large song takes a while.
  if (!path.empty())
    reading_ =
        std::async(std::launch::async, [path] { return sequencer::readSongFactsFile(path); });
  showSong();
}

// Rebuilds what stays the same through a song: title, information and the table's rows. Runs when
// the window is built, when a song is taken and again when its facts arrive.
void SongWindow::showSong() {
  const sequencer::SongFacts none;
  // Binds to the real facts or to the empty ones without a copy; 'none' must live as long as the
  // reference.
  const sequencer::SongFacts& facts = facts_ ? *facts_ : none;
  QString title = text(facts.title);
  // No title in the facts, or no facts yet: the file's name is used, so "/music/tune.mid" shows
  // "tune.mid".
  if (title.isEmpty() && !songPath_.empty()) {
    const size_t slash = songPath_.find_last_of('/');
    title = text(slash == std::string::npos ? songPath_ : songPath_.substr(slash + 1));
  }
  if (songPath_.empty()) title = QStringLiteral("No song");
  setValue(title_, QStringLiteral("Title"), title);
  setValue(copyright_, QStringLiteral("Copyright"), text(facts.copyright));
  copyright_->setVisible(!facts.copyright.empty());
  QStringList information;
  for (const std::string& line : facts.information) information << text(line);
  setValue(information_, QStringLiteral("Information"), information.join(QLatin1Char('\n')));
  information_->setVisible(!information.isEmpty());
  setWindowTitle(songPath_.empty() ? QStringLiteral("Song") : QStringLiteral("Song: ") + title);
  // A row for each channel the song uses, which its channel cell holds (Qt::UserRole).
  showingSwitches_ = true;
  channels_->setRowCount(0);
  for (int channel = 0; channel < sequencer::kMidiChannels; ++channel) {
    const sequencer::ChannelFacts& facts = (facts_ ? *facts_ : none).channels[size_t(channel)];
    if (!facts.used) continue;
    // The row is not the channel number: with channels 0 and 9 in use, channel 9 is in row 1. Code
    // that starts from a row must take the channel from the channel cell's data.
    const int row = channels_->rowCount();
    channels_->insertRow(row);
    for (int column = 0; column < kColumns; ++column) {
      auto* item = new QTableWidgetItem;
      if (column == kLight || column == kChannel || column == kBank || column == kProgram)
        item->setTextAlignment(Qt::AlignCenter);
      channels_->setItem(row, column, item);
    }
    const bool drums = channel == sequencer::kDrumChannel;
    channels_->item(row, kChannel)
        ->setText(drums ? QStringLiteral("%1 (drums)").arg(channel + 1)
                        : QString::number(channel + 1));
    channels_->item(row, kChannel)->setData(Qt::UserRole, channel);
    channels_->item(row, kTrack)->setText(text(facts.trackName));
    for (int column : {kMute, kSolo}) {
      QTableWidgetItem* item = channels_->item(row, column);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      // Qt draws a check box only when the item has a check state, so it is set even though
      // unchecked looks like the default.
      item->setCheckState(Qt::Unchecked);
      item->setData(Qt::AccessibleTextRole, (column == kMute ? QStringLiteral("Mute channel %1")
                                                             : QStringLiteral("Solo channel %1"))
                                                .arg(channel + 1));
    }
  }
  showingSwitches_ = false;
  // The new boxes start unchecked; this puts the engine's mutes and solos into them.
  showSwitches();
}

void SongWindow::switchChanged(QTableWidgetItem* item) {
  // The table reports each changed item, including names and lights written by this class. Only a
  // switch that the user changed may go on to the engine, so other columns are passed over, as are
  // changes made while showingSwitches_ is set.
  if (showingSwitches_ || (item->column() != kMute && item->column() != kSolo)) return;
  const int channel = channels_->item(item->row(), kChannel)->data(Qt::UserRole).toInt();
  const bool on = item->checkState() == Qt::Checked;
  if (item->column() == kMute)
    sequencer::setChannelMuted(channel, on);
  else
    sequencer::setChannelSoloed(channel, on);
  // As the engine has it: a switch it did not take goes back.
  showSwitches();
  // Updates the lights at once: a solo can darken the other channels too.
  if (facts_) showChannels(sequencer::openSong().positionMs);
}

void SongWindow::showSwitches() {
  // One bit for each channel, the lowest for channel 0: a mask of 0x0201 means channels 0 and 9.
  const uint16_t muted = sequencer::mutedChannels();
  const uint16_t soloed = sequencer::soloedChannels();
  showingSwitches_ = true;
  for (int row = 0; row < channels_->rowCount(); ++row) {
    const int channel = channels_->item(row, kChannel)->data(Qt::UserRole).toInt();
    for (auto [column, set] : {std::pair{kMute, muted}, std::pair{kSolo, soloed}}) {
      // The shift binds tighter than the &, so this reads bit 'channel' of the mask.
      const Qt::CheckState state = (set >> channel & 1) ? Qt::Checked : Qt::Unchecked;
      QTableWidgetItem* item = channels_->item(row, column);
      // Runs at each tick, so an unchanged box is not written again.
      if (item->checkState() != state) item->setCheckState(state);
    }
  }
  showingSwitches_ = false;
}

void SongWindow::showLoop() {
  const bool open = !songPath_.empty();
  for (QPushButton* button : {loopStart_, loopEnd_, clearLoop_}) button->setEnabled(open);
  const QString said = open ? loopSaid(sequencer::loopState()) : QString();
  // At the first call the text is empty and may equal what is to be said; the missing accessible
  // name lets it through, so that "Loop: none" is set once.
  if (loopText_->text() == said && !loopText_->accessibleName().isEmpty()) return;
  loopText_->setText(said);
  loopText_->setAccessibleName(QStringLiteral("Loop: ") +
                               (said.isEmpty() ? QStringLiteral("none") : said));
}

void SongWindow::showTime(uint32_t positionMs, uint32_t lengthMs) {
  // positionText() is given int values: a position above INT32_MAX is capped, where a plain cast
  // could turn it negative.
  setValue(time_, QStringLiteral("Time"),
           window::positionText(static_cast<int>(std::min<uint32_t>(positionMs, INT32_MAX)),
                                static_cast<int>(std::min<uint32_t>(lengthMs, INT32_MAX))));
  const sequencer::SongFacts none;
  const sequencer::SongFacts& facts = facts_ ? *facts_ : none;
  // A dash shows that the song gives no value here, where an empty label would be hard to find by
  // keyboard.
  auto orDash = [](const std::string& value) {
    return value.empty() ? QStringLiteral("–") : text(value);
  };
  setValue(tempo_, QStringLiteral("Tempo"),
           orDash(sequencer::SongFacts::at(facts.tempos, positionMs)));
  setValue(timeSignature_, QStringLiteral("Time signature"),
           orDash(sequencer::SongFacts::at(facts.timeSignatures, positionMs)));
  setValue(keySignature_, QStringLiteral("Key"),
           orDash(sequencer::SongFacts::at(facts.keySignatures, positionMs)));
}

void SongWindow::showLyrics(uint32_t positionMs) {
  const sequencer::LyricPlace place =
      facts_ ? sequencer::lyricPlaceAt(facts_->lyrics, positionMs) : sequencer::LyricPlace{};
  // The line points into facts_->lyrics, so the difference is its index. -2 stands for no line and
  // differs from the -1 that marks nothing drawn yet, so a new song without words is still drawn
  // once.
  const int index = place.line ? static_cast<int>(place.line - facts_->lyrics.data()) : -2;
  // Redrawn only when the line or the number of sung syllables changes, not at each tick.
  if (index == lyricShown_ && place.sung == sungShown_) return;
  lyricShown_ = index;
  sungShown_ = place.sung;
  if (!place.line) {
    lyricLine_->setText(QStringLiteral("<i>No words</i>"));
    lyricLine_->setAccessibleName(QStringLiteral("No words"));
    lyricLine_->setAccessibleDescription(QString());
    nextLine_->clear();
    nextLine_->setAccessibleName(QStringLiteral("Next line: none"));
    return;
  }
  // Both parts are escaped below, since the label takes rich text and a "<" in the words would
  // start a tag. They are filled in by one arg() call with two values, so a "%2" within the sung
  // part stays text.
  QString sung, coming;
  // Splits the line at the count of sung syllables: with "la ", "le ", "lu" and a count of 2, "la
  // le " is marked and "lu" follows plain.
  for (size_t i = 0; i < place.line->syllables.size(); ++i)
    (i < place.sung ? sung : coming) += text(place.line->syllables[i].text);
  // The part sung is marked by colour and underline, so that it shows without colour too.
  lyricLine_->setText(QStringLiteral("<span style=\"color:#1a7f37\"><u>%1</u></span>%2")
                          .arg(sung.toHtmlEscaped(), coming.toHtmlEscaped()));
  // The name holds the bare words, without the markup; the description tells how far the singing
  // has come.
  lyricLine_->setAccessibleName(sung + coming);
  lyricLine_->setAccessibleDescription(QStringLiteral("Sung: ") + sung);
  const QString next = place.next ? text(place.next->text()) : QString();
  nextLine_->setText(next);
  nextLine_->setAccessibleName(QStringLiteral("Next line: ") +
                               (next.isEmpty() ? QStringLiteral("none") : next));
}

// Draws what changes with the position: lights and instruments. It relies on the rows that
// showSong() made from the same facts, and without facts there is nothing to draw.
void SongWindow::showChannels(uint32_t positionMs) {
  if (!facts_) return;
  const std::string font = sequencer::soundFontChoice().inUse;
  showSwitches();
  const uint16_t muted = sequencer::mutedChannels();
  const uint16_t soloed = sequencer::soloedChannels();
  for (int row = 0; row < channels_->rowCount(); ++row) {
    const int number = channels_->item(row, kChannel)->data(Qt::UserRole).toInt();
    const sequencer::ChannelFacts& channel = facts_->channels[static_cast<size_t>(number)];
    // A channel not heard, muted or left out by another's solo, is dark whatever it plays.
    QString state = QStringLiteral("silent");
    // The order decides: a mute is named before a solo. A solo mask of 0 leaves nobody out; with
    // 0x0002, channel 1 is heard and channel 3 reads "not soloed".
    if (muted >> number & 1)
      state = QStringLiteral("muted");
    else if (soloed && !(soloed >> number & 1))
      state = QStringLiteral("not soloed");
    else if (channel.soundingAt(positionMs))
      state = QStringLiteral("sounding");
    const bool sounding = state == QStringLiteral("sounding");
    QTableWidgetItem* light = channels_->item(row, kLight);
    // The accessible text doubles as the memory of the state last drawn. A new row has none, so
    // its light is set at the first pass.
    if (light->data(Qt::AccessibleTextRole).toString() != state) {
      light->setIcon(lightIcon(sounding));
      light->setData(Qt::AccessibleTextRole, state);
    }
    const sequencer::Instrument instrument = channel.instrumentAt(positionMs);
    const std::optional<sequencer::PresetName> preset =
        sequencer::presetNameIn(font, instrument.bank, instrument.program);
    QString name = preset ? text(preset->name) : QStringLiteral("(not in the SoundFont)");
    if (instrument.drums()) name += QStringLiteral(" (drums)");
    // Where the lookup answers with another bank or program than the song asked for, the answer's
    // numbers are shown, so that they match the name beside them. Without an answer the song's own
    // numbers stay.
    const int bank = preset ? preset->bank : instrument.bank;
    const int program = preset ? preset->program : instrument.program;
    // Written only when different, here and below: a changed item is reported to switchChanged()
    // and can make the columns measure themselves again.
    if (channels_->item(row, kInstrument)->text() != name)
      channels_->item(row, kInstrument)->setText(name);
    if (channels_->item(row, kBank)->text() != QString::number(bank))
      channels_->item(row, kBank)->setText(QString::number(bank));
    if (channels_->item(row, kProgram)->text() != QString::number(program))
      channels_->item(row, kProgram)->setText(QString::number(program));
  }
}

void SongWindow::showPlayingWith() {
  // The cast keeps the fraction if both values are whole numbers. Half of kNormalSpeed gives 0.5,
  // shown as "50"; four significant digits turn 33.333 into "33.33".
  const double speed = sequencer::playbackSpeed() / double(sequencer::kNormalSpeed);
  const int transpose = sequencer::transposition();
  const long volume = std::lround(sequencer::volumeOfGain(sequencer::synthGain()) * 100);
  // Put into the text last: each arg() fills the lowest place left, so a "%1" within a SoundFont's
  // title cannot be taken for a place.
  const QString font = soundFontTitle(sequencer::soundFontChoice().inUse);
  const QString said =
      QStringLiteral("speed %1 %, transpose %2, repeat %3, volume %4 %, SoundFont %5")
          .arg(QString::number(speed * 100, 'g', 4))
          .arg(transpose > 0 ? QStringLiteral("+%1").arg(transpose) : QString::number(transpose))
          .arg(repeatText(sequencer::repeatSetting()))
          .arg(volume)
          .arg(font.isEmpty() ? QStringLiteral("none") : font);
  setValue(playingWith_, QStringLiteral("Plays with"), said);
}

void addSongWindowEntry(QMenu* menu, QWidget* owner) {
  menu->addSeparator();
  QAction* entry = menu->addAction(QStringLiteral("Song window"));
  entry->setCheckable(true);
  // Looks for the window before calling of(), which would otherwise create one just because a menu
  // was opened.
  entry->setChecked(owner->findChild<SongWindow*>(QString(), Qt::FindDirectChildrenOnly) &&
                    SongWindow::of(owner).isVisible());
  entry->setShortcut(QKeySequence(kSongWindowKey));
  entry->setShortcutContext(Qt::WidgetShortcut);  // the window's own shortcut does the work
  QObject::connect(entry, &QAction::triggered, owner, [owner] { SongWindow::of(owner).toggle(); });
}

// Call once for the player's window: each call adds another shortcut and another restoring timer.
// If the user opens the song window before the settings are read, toggle() has set restored_ and
// the later restore() changes nothing.
void installSongWindow(QWidget* owner) {
  auto* shortcut = new QShortcut(QKeySequence(kSongWindowKey), owner);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, owner,
                   [owner] { SongWindow::of(owner).toggle(); });
  // The settings file is read as the engine starts: asked until it has been.
  auto* restoring = new QTimer(owner);
  restoring->setInterval(kTickMs);
  QObject::connect(restoring, &QTimer::timeout, owner, [owner, restoring] {
    const std::optional<sequencer::SongWindowPlace> place = sequencer::songWindowPlace();
    // No value yet: the timer goes on and asks again at the next tick.
    if (!place) return;
    // Made only when it opens now: a window closed is made by the first that opens it.
    if (place->open) SongWindow::of(owner).restore();
    // Ends the asking after one answer, open or closed. The timer is running this very function,
    // so it is deleted later, from the event loop.
    restoring->deleteLater();
  });
  restoring->start();
}

}  // namespace brisola::songwindow
