#pragma once
// One player per session: the first launch claims the player's name on the session bus
// before it builds anything, so that of two launches at once exactly one becomes the player;
// a launch that finds the name claimed hands its files to that player and ends. UI thread
// only; needs the application object.

#include <string>
#include <vector>

namespace brisola::desktop {

enum class SessionClaim {
  Ours,     // this launch is the session's player
  Claimed,  // another program holds the name: most likely the session's player
  NoBus,    // no session bus: every launch is a player of its own
};

// Claims org.mpris.MediaPlayer2.brisola for this process, without queueing for it.
SessionClaim claimSessionPlayer();

// Gives 'files' (made absolute, since the running player has its own current folder, and as
// file:// URIs of their bytes) to the
// player that holds the name, which loads the first and queues the rest; with no files it
// only raises that player's window. Waits a moment for a player that claimed the name and is
// still building its window. True when that player took them; false when there is no bus or
// the name's holder is not a player of ours.
bool handToRunningPlayer(const std::vector<std::string>& files);

}  // namespace brisola::desktop
