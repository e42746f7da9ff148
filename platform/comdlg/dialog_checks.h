#pragma once
// Checks shared by the dialog functions before a dialog is shown: hooks and templates asked
// for in the flags, and the owner window. Each gives the extended error code, or 0 to go on.
// UI thread only.

#include <cstdint>

#include "platform/comdlg/cderr.h"
#include "platform/comdlg/comdlg_types.h"
#include "platform/comdlg/extended_error.h"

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

// The opening steps of a dialog function, in this order: the extended error is cleared; no
// record fails with CDERR_INITIALIZATION; the record is traced; 'check' gives the record's own
// fault or 0; the owner window is found into 'owner'. False, with the extended error set,
// where a step fails.
template <class Record, class Trace, class Check>
bool openRecord(Record* record, Trace trace, Check check, QWidget*& owner) {
  setExtendedError(0);
  owner = nullptr;
  if (record == nullptr) {
    setExtendedError(CDERR_INITIALIZATION);
    return false;
  }
  trace(*record);
  uint32_t error = check(*record);
  if (error == 0) owner = ownerWindow(record->hwndOwner, error);
  if (error != 0) setExtendedError(error);
  return error == 0;
}

}  // namespace brisola::comdlg
