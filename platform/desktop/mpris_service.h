#pragma once
// The player's media controls on the user's session bus: it owns org.mpris.MediaPlayer2.brisola
// and serves the MPRIS 2 interfaces there (org.mpris.MediaPlayer2 and its Player), plus
// org.brisola.Player, through which a second launch hands its files to this player.
//
// Every request goes to the window's PlayerControls. What the window does by itself (a click,
// a drag, the end of a song) is read back at a short interval and announced with
// PropertiesChanged and Seeked.
//
// UI thread only: the bus delivers its calls through the event loop.

#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <chrono>

#include "platform/desktop/player_controls.h"

namespace brisola::desktop {

inline constexpr const char* kServiceName = "org.mpris.MediaPlayer2.brisola";
inline constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
inline constexpr const char* kFilesInterface = "org.brisola.Player";
inline constexpr int kMostHandedFiles = 10000;
inline constexpr int kMostHandedPathBytes = 4096;

class MprisService : public QObject {
  Q_OBJECT

 public:
  explicit MprisService(PlayerControls& player, QObject* parent = nullptr);
  ~MprisService() override;

  // Takes the name and starts serving. False, with nothing served and nothing said, when
  // there is no session bus or the name belongs to someone else.
  bool start();

  PlayerControls& player() { return player_; }
  // The Player interface's properties in 'state' (Position aside).
  QVariantMap playerProperties(const PlayerState& state);
  QVariantMap metadata(const PlayerState& state);
  // Files handed over by a launch: paths, or file:// URIs of their bytes. Raises the window
  // and gives them to it. One call takes at most kMostHandedFiles files, each path shorter
  // than kMostHandedPathBytes (the system's own limit); past that nothing changes and the
  // returned text says why (empty when they were taken). Work is linear in the call's size.
  QString openHandedFiles(const QStringList& files);
  // A seek asked through the bus: announce it at once.
  void seeked(int64_t positionMs);

 signals:
  void Seeked(qlonglong position);  // relayed by the Player adaptor

 private:
  void poll();

  PlayerControls& player_;
  QTimer poll_;
  bool serving_ = false;
  QVariantMap announced_;
  uint64_t metadataTrack_ = 0;  // the load metadata_ was made for
  QVariantMap metadata_;
  // Where the song was at the last poll, to tell a jump from playing on.
  int64_t lastPositionMs_ = 0;
  uint64_t lastTrack_ = 0;
  bool lastPlaying_ = false;
  std::chrono::steady_clock::time_point lastPoll_;
};

}  // namespace brisola::desktop
