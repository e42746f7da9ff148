#pragma once
// Window handles: the numbers that dialog records and help calls carry to name their owner
// window. A handle is looked up, never dereferenced, so a handle whose window has gone names
// no window instead of freed memory.
// UI thread only.

#include <cstdint>

class QWidget;

using HWND = uintptr_t;

namespace brisola::gdi {

// The handle of a window (the same one for the window's whole life); 0 for no window.
HWND windowHandleOf(QWidget* window);

// The window a handle names, or nullptr when the handle is 0, unknown or its window is gone.
QWidget* windowOf(HWND handle);

}  // namespace brisola::gdi
