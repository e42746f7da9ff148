#pragma once
// What the desktop's media controls may ask of the player window, and what they can read of
// it. The window answers every request with its own actions (the transport buttons, the
// slider's seek, the load sequence), so what the desktop shows is what the window shows.
// UI thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace brisola::desktop {

enum class PlaybackStatus { Stopped, Playing, Paused };

// What plays again: nothing, the song, or the queue of songs from its first.
enum class LoopStatus { None, Track, Playlist };

struct PlayerState {
  PlaybackStatus status = PlaybackStatus::Stopped;
  std::string path;    // the song loaded now; empty when none is
  uint64_t track = 0;  // counts the loads, so a file loaded again is a new track
  int64_t lengthMs = 0;
  int64_t positionMs = 0;
  bool canPlay = false;
  bool canSeek = false;
  bool canGoNext = false;
  bool canGoPrevious = false;
};

class PlayerControls {
 public:
  virtual ~PlayerControls() = default;

  virtual PlayerState playerState() = 0;
  // The sound's volume, 1 for the gain the controls call full; set within 0 to 1.
  virtual double volume() = 0;
  virtual void setVolume(double volume) = 0;
  // The playing speed, 1 for the song's own; a rate set comes within slowestRate() to
  // fastestRate().
  virtual double rate() = 0;
  virtual void setRate(double rate) = 0;
  virtual double slowestRate() = 0;
  virtual double fastestRate() = 0;
  virtual LoopStatus loopStatus() = 0;
  virtual void setLoopStatus(LoopStatus status) = 0;
  // Play starts a stopped song from its place, a song that has ended from the start.
  virtual void playSong() = 0;
  virtual void pauseSong() = 0;
  virtual void stopSong() = 0;
  // Moves to 'ms' as a drag of the slider there would, playing on when it played.
  virtual void seekSong(int64_t ms) = 0;
  // Stops, loads the first of them as OPEN does and queues the rest.
  virtual void openFiles(const std::vector<std::string>& paths) = 0;
  virtual void nextSong() = 0;
  virtual void previousSong() = 0;
  virtual void raiseWindow() = 0;
  virtual void quitPlayer() = 0;
};

}  // namespace brisola::desktop
