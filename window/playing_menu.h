#pragma once
// How the songs play, in the window's context menu beside the SoundFont: "Repeat", "Speed",
// "Transpose" and "Volume", each the sequencer's setting (the media controls change the same
// ones), the one in force ticked. UI thread only.

class QMenu;

namespace brisola::window {

// Adds the four submenus to 'menu', as the settings stand now.
void addPlayingMenus(QMenu* menu);

}  // namespace brisola::window
