#pragma once
// One player per session: a launch that finds a player already serving the session bus
// hands its files to it and ends. UI thread only; needs the application object.

#include <string>
#include <vector>

namespace brisola::desktop {

// Gives 'files' (made absolute, since the running player has its own current folder) to the
// player already running in this session, which loads the first and queues the rest; with no
// files it only raises that player's window. True when that player took them; false when
// there is no session bus or no player of ours on it.
bool handToRunningPlayer(const std::vector<std::string>& files);

}  // namespace brisola::desktop
