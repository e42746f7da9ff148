#pragma once
// Native window handles for Qt widgets. A handle is a number from our own table, never an
// address: a handle of a window that has been destroyed, or a number that was never given out,
// maps back to no window instead of to freed memory. 0 is no window.
// UI thread only.

#include <cstdint>

class QWidget;

using HWND = uintptr_t;

namespace brisola::comdlg {

// The handle of a widget's window (its top-level window when the widget is a child), the same
// number for the life of that window. 0 for a null widget.
HWND hwndOf(QWidget* widget);

// The window of a handle, or nullptr when the handle is 0, unknown or its window is gone.
QWidget* widgetOf(HWND hwnd);

}  // namespace brisola::comdlg
