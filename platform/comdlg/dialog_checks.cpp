/*
 * Turns a dialog's flags and handles into an extended error code or 0, keeping no state of its
 * own.
 */
#include "platform/comdlg/dialog_checks.h"

#include "platform/comdlg/cderr.h"
#include "platform/comdlg/window_handle.h"

namespace brisola::comdlg {

uint32_t checkHook(bool hookAsked, bool hookGiven) {
  return hookAsked && !hookGiven ? CDERR_NOHOOK : 0;
}

uint32_t checkTemplate(bool byName, bool byHandle, const char* name, HINSTANCE instance) {
  // The handle flag wins when both are set: the name is then ignored and only 'instance' is
  // tested.
  if (byHandle) return instance == 0 ? CDERR_NOTEMPLATE : CDERR_LOADRESFAILURE;
  if (!byName) return 0;
  if (name == nullptr) return CDERR_NOTEMPLATE;
  return instance == 0 ? CDERR_NOHINSTANCE : CDERR_FINDRESFAILURE;
}

QWidget* ownerWindow(HWND owner, uint32_t& error) {
  error = 0;
  if (owner == 0) return nullptr;
  QWidget* window = widgetOf(owner);
  if (window == nullptr) error = CDERR_DIALOGFAILURE;
  return window;
}

}  // namespace brisola::comdlg
