#pragma once
// Whether the dialogs use the desktop's own dialogs or Qt's widget dialogs. The desktop's
// dialogs need a desktop session on a windowing platform; without one (offscreen, a bare X
// server, a framebuffer) Qt's widget dialogs are the only ones that can appear.
// UI thread only, after the QApplication exists.

namespace brisola::comdlg {

bool desktopDialogsAvailable();

}  // namespace brisola::comdlg
