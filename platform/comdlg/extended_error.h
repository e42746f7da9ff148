#pragma once
// The extended error of the last common dialog call. Every dialog function clears it when it
// starts and sets it when it fails; a cancel leaves it 0. The dialogs run on the UI thread;
// the value is kept per thread, so a call on another thread reads and sets its own.

#include <cstdint>

#include "platform/comdlg/cderr.h"

// The extended error code of the most recent dialog call on this thread (cderr.h), 0 after a
// confirmed or cancelled dialog.
uint32_t CommDlgExtendedError();

namespace brisola::comdlg {

// Records the outcome of a dialog call: each dialog function calls this with 0 as it starts
// and with the failure's code when it fails.
void setExtendedError(uint32_t code);

}  // namespace brisola::comdlg
