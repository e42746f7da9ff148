#pragma once
// The D-Bus faces of MprisService: one adaptor per interface, each a thin translation of the
// interface's calls and properties into PlayerControls requests. UI thread only.

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "platform/desktop/mpris_service.h"

namespace brisola::desktop {

class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ canQuit)
  Q_PROPERTY(bool CanRaise READ canRaise)
  Q_PROPERTY(bool HasTrackList READ hasTrackList)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

 public:
  explicit MprisRootAdaptor(MprisService* service);
  bool canQuit() const { return true; }
  bool canRaise() const { return true; }
  bool hasTrackList() const { return false; }
  QString identity() const { return QStringLiteral("Brisola"); }
  QString desktopEntry() const { return QStringLiteral("brisola"); }
  QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
  QStringList supportedMimeTypes() const;

 public slots:
  void Raise();
  void Quit();

 private:
  MprisService* service_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ rate WRITE setRate)
  Q_PROPERTY(double MinimumRate READ minimumRate)
  Q_PROPERTY(double MaximumRate READ maximumRate)
  Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE setVolume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ canGoNext)
  Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
  Q_PROPERTY(bool CanPlay READ canPlay)
  Q_PROPERTY(bool CanPause READ canPause)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanControl READ canControl)

 public:
  explicit MprisPlayerAdaptor(MprisService* service);
  QString playbackStatus() const;
  // The speed, as a multiple of the song's own tempo; 0 pauses, as MPRIS asks.
  double rate() const;
  void setRate(double rate);
  double minimumRate() const;
  double maximumRate() const;
  // The repeat: None, Track or Playlist.
  QString loopStatus() const;
  void setLoopStatus(const QString& status);
  QVariantMap metadata() const;
  double volume() const;
  void setVolume(double volume);
  qlonglong position() const;
  bool canGoNext() const { return state().canGoNext; }
  bool canGoPrevious() const { return state().canGoPrevious; }
  bool canPlay() const { return state().canPlay; }
  bool canPause() const { return state().canPlay; }
  bool canSeek() const { return state().canSeek; }
  bool canControl() const { return true; }

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong offset);
  void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
  void OpenUri(const QString& uri);

 signals:
  void Seeked(qlonglong position);

 private:
  PlayerState state() const { return service_->player().playerState(); }
  void seekTo(int64_t ms);

  MprisService* service_;
};

// How a second launch hands its files to the running player.
class PlayerFilesAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.brisola.Player")

 public:
  explicit PlayerFilesAdaptor(MprisService* service);

 public slots:
  // Loads the first of the files, given as paths or file:// URIs (stopping what plays), and
  // queues the rest; with none, only raises the window. A call past the limits of
  // MprisService::openHandedFiles() gets an error reply and changes nothing.
  void OpenFiles(const QStringList& files, const QDBusMessage& message);

 private:
  MprisService* service_;
};

// The track id of the state's song.
QDBusObjectPath trackId(const PlayerState& state);

}  // namespace brisola::desktop
