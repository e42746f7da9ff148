#pragma once
// The colour dialog of the common dialog library, over Qt's colour dialog.
// UI thread only; the call shows a modal dialog owned by the record's window and returns when
// it has closed.

#include <cstdint>

#include "platform/comdlg/comdlg_types.h"

// Colours are 0x00BBGGRR: red in the lowest byte.
using COLORREF = uint32_t;

// The colour dialog's record in its published field order.
struct CHOOSECOLORA {
  uint32_t lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;     // a template's module (CC_ENABLETEMPLATE); none are offered here
  COLORREF rgbResult;      // in: the first colour with CC_RGBINIT; out: the choice
  COLORREF* lpCustColors;  // 16 custom colours, read before and written back after
  uint32_t Flags;
  intptr_t lCustData;
  LPCCHOOKPROC lpfnHook;
  const char* lpTemplateName;
};
using LPCHOOSECOLORA = CHOOSECOLORA*;

// The size value of the record: 36, its size with 32-bit pointers.
inline constexpr uint32_t CHOOSECOLOR_SIZE = 36;

inline constexpr uint32_t CC_RGBINIT = 0x00000001;
inline constexpr uint32_t CC_FULLOPEN = 0x00000002;
inline constexpr uint32_t CC_PREVENTFULLOPEN = 0x00000004;
inline constexpr uint32_t CC_SHOWHELP = 0x00000008;
inline constexpr uint32_t CC_ENABLEHOOK = 0x00000010;
inline constexpr uint32_t CC_ENABLETEMPLATE = 0x00000020;
inline constexpr uint32_t CC_ENABLETEMPLATEHANDLE = 0x00000040;
inline constexpr uint32_t CC_SOLIDCOLOR = 0x00000080;
inline constexpr uint32_t CC_ANYCOLOR = 0x00000100;

// Shows the dialog. Nonzero when the user confirmed: rgbResult holds the choice. Zero when
// the user cancelled (CommDlgExtendedError 0, rgbResult unchanged) or the dialog failed
// (CDERR_STRUCTSIZE, CDERR_INITIALIZATION for no custom-colour table, CDERR_NOHOOK,
// CDERR_NOTEMPLATE / CDERR_NOHINSTANCE / CDERR_FINDRESFAILURE / CDERR_LOADRESFAILURE for a
// template, which this platform cannot load, CDERR_DIALOGFAILURE for an owner that is gone).
// The custom colours the user defines are written back whichever way the dialog closes.
// Without CC_FULLOPEN the dialog opens compact, with a button that opens the colour picker;
// CC_PREVENTFULLOPEN disables that button.
int32_t ChooseColorA(LPCHOOSECOLORA cc);
