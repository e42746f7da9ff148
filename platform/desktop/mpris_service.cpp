/*
 * Serves the player's media controls on the session bus and announces changes. Calls arrive at
 * three adaptors, which pass them on to the PlayerControls object, directly or through
 * MprisService. Changes are found by polling: once start() has succeeded, a timer compares the
 * player's state with the last one announced, sends the differences as PropertiesChanged and
 * reports unexpected position jumps as Seeked. A seek made over the bus goes through seeked(),
 * which moves the poll's reference point so that the same jump is not reported twice.
 */
#include "platform/desktop/mpris_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/file_arguments.h"
#include "platform/desktop/mpris_adaptors.h"
#include "platform/sequencer/reader/song_facts.h"
#include "platform/sequencer/reader/song_text.h"

namespace brisola::desktop {

namespace {

constexpr int kPollMs = 100;
// A position this far from where playing on would have taken it was a seek.
constexpr int64_t kJumpMs = 1000;

QString statusText(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::Playing:
      return QStringLiteral("Playing");
    case PlaybackStatus::Paused:
      return QStringLiteral("Paused");
    case PlaybackStatus::Stopped:
      break;
  }
  return QStringLiteral("Stopped");
}

// Built from the path's bytes: a name that is not UTF-8 still names its file.
QString fileUrl(const std::string& path) {
  // The error_code form reports failure instead of throwing, for instance when the current
  // directory cannot be read.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return QString::fromStdString(fileUriFromPath(error ? path : absolute.string()));
}

// setLoopStatus() compares against these words too, so reading and writing the property share one
// spelling.
QString loopStatusText(LoopStatus status) {
  switch (status) {
    case LoopStatus::Track:
      return QStringLiteral("Track");
    case LoopStatus::Playlist:
      return QStringLiteral("Playlist");
    case LoopStatus::None:
      break;
  }
  return QStringLiteral("None");
}

}  // namespace

// Track 7 becomes /org/brisola/track/7. The metadata publishes this id and SetPosition() compares
// with it.
QDBusObjectPath trackId(const PlayerState& state) {
  return QDBusObjectPath(QStringLiteral("/org/brisola/track/%1").arg(state.track));
}

// --- org.mpris.MediaPlayer2 ------------------------------------------------------------------

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QStringList MprisRootAdaptor::supportedMimeTypes() const {
  QStringList types;
  for (const std::string& type : midiMimeTypes()) types << QString::fromStdString(type);
  return types;
}

void MprisRootAdaptor::Raise() {
  qCDebug(lcDesktop) << "D-Bus Raise";
  service_->player().raiseWindow();
}
void MprisRootAdaptor::Quit() {
  qCDebug(lcDesktop) << "D-Bus Quit";
  service_->player().quitPlayer();
}

// --- org.mpris.MediaPlayer2.Player -----------------------------------------------------------

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {
  // Signal to signal: QtDBus sends the adaptor's Seeked on the bus when the service emits its own.
  connect(service, &MprisService::Seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::playbackStatus() const { return statusText(state().status); }
QVariantMap MprisPlayerAdaptor::metadata() const { return service_->metadata(state()); }
double MprisPlayerAdaptor::volume() const { return service_->player().volume(); }
void MprisPlayerAdaptor::setVolume(double volume) {
  qCDebug(lcDesktop) << "D-Bus set Volume" << volume;
  if (!std::isfinite(volume)) return;  // not a number, or infinite: no volume at all
  // 1.7 becomes 1.0 and -0.2 becomes 0.0. A NaN would pass through the clamp unchanged, hence the
  // test before it.
  const double within = std::clamp(volume, 0.0, 1.0);
  service_->player().setVolume(within);
}
double MprisPlayerAdaptor::rate() const { return service_->player().rate(); }
void MprisPlayerAdaptor::setRate(double rate) {
  qCDebug(lcDesktop) << "D-Bus set Rate" << rate;
  if (rate == 0.0) {
    Pause();
    return;
  }
  if (!(rate > 0.0)) return;  // negative, or not a number
  service_->player().setRate(rate);
}
double MprisPlayerAdaptor::minimumRate() const { return service_->player().slowestRate(); }
double MprisPlayerAdaptor::maximumRate() const { return service_->player().fastestRate(); }
QString MprisPlayerAdaptor::loopStatus() const {
  return loopStatusText(service_->player().loopStatus());
}
void MprisPlayerAdaptor::setLoopStatus(const QString& status) {
  qCDebug(lcDesktop) << "D-Bus set LoopStatus" << status;
  // A word that matches none of the three leaves the repeat as it is.
  for (const LoopStatus loop : {LoopStatus::None, LoopStatus::Track, LoopStatus::Playlist}) {
    if (status == loopStatusText(loop)) service_->player().setLoopStatus(loop);
  }
}
// MPRIS counts in microseconds, the player in milliseconds: 83456 becomes 83456000.
qlonglong MprisPlayerAdaptor::position() const { return state().positionMs * 1000; }

void MprisPlayerAdaptor::Next() {
  qCDebug(lcDesktop) << "D-Bus Next";
  service_->player().nextSong();
}
void MprisPlayerAdaptor::Previous() {
  qCDebug(lcDesktop) << "D-Bus Previous";
  service_->player().previousSong();
}
void MprisPlayerAdaptor::Pause() {
  qCDebug(lcDesktop) << "D-Bus Pause";
  if (state().status == PlaybackStatus::Playing) service_->player().pauseSong();
}
// Only a playing song is paused; a paused or stopped one goes through Play() and its canPlay test.
void MprisPlayerAdaptor::PlayPause() {
  qCDebug(lcDesktop) << "D-Bus PlayPause";
  if (state().status == PlaybackStatus::Playing) {
    service_->player().pauseSong();
  } else {
    Play();
  }
}
void MprisPlayerAdaptor::Stop() {
  qCDebug(lcDesktop) << "D-Bus Stop";
  service_->player().stopSong();
}
void MprisPlayerAdaptor::Play() {
  qCDebug(lcDesktop) << "D-Bus Play";
  if (state().canPlay) service_->player().playSong();
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
  qCDebug(lcDesktop) << "D-Bus Seek" << offset;
  const PlayerState now = state();
  if (!now.canSeek) return;
  // The offset is in microseconds and may be negative. From 10000 ms, an offset of -15000000 gives
  // -5000, which is raised to 0 below.
  const int64_t target = now.positionMs + offset / 1000;
  if (target > now.lengthMs) {
    service_->player().nextSong();  // past the end is the next song
    return;
  }
  seekTo(std::max<int64_t>(target, 0));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
  qCDebug(lcDesktop) << "D-Bus SetPosition" << track.path() << position;
  const PlayerState now = state();
  if (!now.canSeek || track != trackId(now)) return;  // a request for a song no longer here
  // Unlike in Seek(), a target past the end is ignored and does not move on to the next song.
  if (position < 0 || position / 1000 > now.lengthMs) return;
  seekTo(position / 1000);
}

void MprisPlayerAdaptor::seekTo(int64_t ms) {
  service_->player().seekSong(ms);
  // The position is read again after the seek, so clients hear where the player now is and not
  // what was asked for.
  service_->seeked(state().positionMs);
}

void MprisPlayerAdaptor::OpenUri(const QString& uri) {
  qCDebug(lcDesktop) << "D-Bus OpenUri" << uri;
  const std::optional<std::string> path = localPathFromUri(uri.toStdString());
  if (path) service_->player().openFiles({*path});
}

// --- org.brisola.Player ----------------------------------------------------------------------

PlayerFilesAdaptor::PlayerFilesAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

void PlayerFilesAdaptor::OpenFiles(const QStringList& files, const QDBusMessage& message) {
  const QString refusal = service_->openHandedFiles(files);
  qCDebug(lcDesktop) << "D-Bus OpenFiles" << files << (refusal.isEmpty() ? "taken" : "refused:")
                     << refusal;
  if (refusal.isEmpty()) return;
  // A delayed reply keeps QtDBus from sending its own empty success reply when the slot returns;
  // the error sent next is then the call's one answer.
  message.setDelayedReply(true);
  QDBusConnection::sessionBus().send(message.createErrorReply(
      QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"), refusal));
}

// --- the service -------------------------------------------------------------------------------

MprisService::MprisService(PlayerControls& player, QObject* parent)
    : QObject(parent), player_(player) {
  // Being children of this object, the adaptors are deleted with it, and registerObject() with
  // ExportAdaptors finds them in start().
  new MprisRootAdaptor(this);
  new MprisPlayerAdaptor(this);
  new PlayerFilesAdaptor(this);
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &MprisService::poll);
}

MprisService::~MprisService() {
  if (!serving_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(QString::fromLatin1(kServiceName));
  bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

bool MprisService::start() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString path = QString::fromLatin1(kObjectPath);
  // The object is registered before the name is claimed here, so a client that sees the name
  // appear finds the controls there.
  if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors)) return false;
  // The launch claims the name before it builds the window; a player started otherwise
  // (the tests) claims it here.
  const QString name = QString::fromLatin1(kServiceName);
  if (bus.interface()->serviceOwner(name).value() != bus.baseService()) {
    const auto reply =
        bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    // DontQueueService makes a taken name fail at once instead of waiting for it; the object is
    // then withdrawn, so no controls stay exported without the name.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
      bus.unregisterObject(path);
      return false;
    }
  }
  serving_ = true;
  qCDebug(lcDesktop) << "serving the media controls as" << name;
  // The starting state counts as announced, so the first poll sends only the properties that have
  // changed since.
  announced_ = playerProperties(player_.playerState());
  lastPoll_ = std::chrono::steady_clock::now();
  poll_.start();
  return true;
}

QString MprisService::openHandedFiles(const QStringList& files) {
  const QString limits =
      QStringLiteral("at most %1 files in one call, each path shorter than %2 bytes")
          .arg(kMostHandedFiles)
          .arg(kMostHandedPathBytes);
  // The limits are tested for the whole list before the player is touched, so one path too long
  // refuses the call with no file opened. An empty return means the call was taken.
  if (files.size() > kMostHandedFiles) return limits;
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(files.size()));
  for (const QString& file : files) {
    // A URI spells a byte in at most three characters; anything longer is too long a path.
    if (file.size() >= 3 * kMostHandedPathBytes + 16) return limits;
    std::string text = file.toStdString();
    std::optional<std::string> path = localPathFromUri(text);
    paths.push_back(path ? std::move(*path) : std::move(text));
    // The exact test counts decoded UTF-8 bytes; an accented letter can be one character in the
    // QString but two bytes here.
    if (paths.back().size() >= static_cast<size_t>(kMostHandedPathBytes)) return limits;
  }
  player_.raiseWindow();
  if (!paths.empty()) player_.openFiles(paths);
  return {};
}

QVariantMap MprisService::metadata(const PlayerState& state) {
  if (state.path.empty()) return {};
  // Made once per load: the file's title and words are read from the file.
  if (metadataTrack_ != state.track || metadata_.isEmpty()) {
    // Without the cache, the poll would read the song file again about ten times a second.
    metadata_ = {
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId(state))},
        {QStringLiteral("mpris:length"), QVariant::fromValue(qlonglong{state.lengthMs * 1000})},
        {QStringLiteral("xesam:url"), fileUrl(state.path)},
        {QStringLiteral("xesam:title"), QString::fromStdString(sequencer::songTitle(state.path))},
    };
    // The song's words, where it has them, as one text.
    const std::string words = sequencer::readSongFactsFile(state.path).lyricsText();
    if (!words.empty())
      metadata_.insert(QStringLiteral("xesam:asText"), QString::fromStdString(words));
    metadataTrack_ = state.track;
  }
  return metadata_;
}

// The properties that poll() watches and sends. Position is left out: it moves on while a song
// plays and would cause a signal at nearly every poll, so clients read it themselves and hear of
// jumps through Seeked.
QVariantMap MprisService::playerProperties(const PlayerState& state) {
  return {
      {QStringLiteral("PlaybackStatus"), statusText(state.status)},
      {QStringLiteral("Metadata"), metadata(state)},
      {QStringLiteral("Volume"), player_.volume()},
      {QStringLiteral("Rate"), player_.rate()},
      {QStringLiteral("LoopStatus"), loopStatusText(player_.loopStatus())},
      {QStringLiteral("CanGoNext"), state.canGoNext},
      {QStringLiteral("CanGoPrevious"), state.canGoPrevious},
      {QStringLiteral("CanPlay"), state.canPlay},
      {QStringLiteral("CanPause"), state.canPlay},
      {QStringLiteral("CanSeek"), state.canSeek},
  };
}

// Makes the new position and time the poll's starting point. After a seek from 10000 to 60000 ms,
// the next poll would otherwise expect about 10100, find about 60100 and emit a second Seeked.
void MprisService::seeked(int64_t positionMs) {
  lastPositionMs_ = positionMs;
  lastPoll_ = std::chrono::steady_clock::now();
  emit Seeked(qlonglong{positionMs * 1000});
}

void MprisService::poll() {
  const PlayerState state = player_.playerState();
  const auto now = std::chrono::steady_clock::now();
  const int64_t elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - lastPoll_).count();
  // Playing on moves the song by the speed it plays at.
  const int64_t expected =
      lastPositionMs_ + (lastPlaying_ ? static_cast<int64_t>(elapsedMs * player_.rate()) : 0);
  // Example at rate 2: a song last seen playing at 5000 ms is expected at 5200 after 100 ms.
  // Finding 5210 is normal; finding 9000 is 3800 away and counts as a seek. A new track is exempt,
  // as its position does not follow from the old one's.
  if (state.track == lastTrack_ && std::llabs(state.positionMs - expected) > kJumpMs) {
    emit Seeked(qlonglong{state.positionMs * 1000});  // a drag, a stop, a seek in the window
  }
  lastPositionMs_ = state.positionMs;
  lastTrack_ = state.track;
  lastPlaying_ = state.status == PlaybackStatus::Playing;
  lastPoll_ = now;

  const QVariantMap properties = playerProperties(state);
  QVariantMap changed;
  for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
    if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  announced_ = properties;
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(
      QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("PropertiesChanged"));
  // The last argument would list properties that changed but whose values are not sent; here the
  // values go along, so it is empty.
  signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

}  // namespace brisola::desktop
