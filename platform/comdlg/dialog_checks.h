#pragma once
// Checks shared by the dialog functions before a dialog is shown: hooks and templates asked
// for in the flags, and the owner window. Each gives the extended error code, or 0 to go on.
// UI thread only.

#include <cstdint>

#include "platform/comdlg/comdlg_types.h"

class QWidget;

namespace brisola::comdlg {

// A hook asked for must be given (CDERR_NOHOOK); the dialogs here run it never, so a hook
// given is ignored.
uint32_t checkHook(bool hookAsked, bool hookGiven);

// Templates name dialog resources, which this platform has none of: a template asked for
// fails with CDERR_NOTEMPLATE when none is named, else with CDERR_NOHINSTANCE (no module),
// CDERR_FINDRESFAILURE (by name) or CDERR_LOADRESFAILURE (by handle).
uint32_t checkTemplate(bool byName, bool byHandle, const char* name, HINSTANCE instance);

// The owner's window: 0 means none (the dialog is unowned); a handle whose window is gone
// gives CDERR_DIALOGFAILURE in 'error'.
QWidget* ownerWindow(HWND owner, uint32_t& error);

}  // namespace brisola::comdlg
