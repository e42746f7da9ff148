#pragma once
// The printer dialog of the common dialog library, over Qt's print dialogs.
// UI thread only; the call shows a modal dialog owned by the record's window and returns when
// it has closed. On a machine with no printer the dialog offers printing to a PDF file.

#include <cstdint>

#include "platform/comdlg/comdlg_types.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/global_memory.h"

using LPPRINTHOOKPROC = LPCCHOOKPROC;
using LPSETUPHOOKPROC = LPCCHOOKPROC;

// The printer dialog's record in its published field order. Page numbers and the copy count
// are unsigned 16-bit fields.
struct PRINTDLGA {
  uint32_t lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // not offered here: left as given
  HGLOBAL hDevNames;  // not offered here: left as given
  HDC hDC;            // out with PD_RETURNDC or PD_RETURNIC: the chosen printer's context
  uint32_t Flags;     // in: options; out: the range and options the user chose
  uint16_t nFromPage;
  uint16_t nToPage;
  uint16_t nMinPage;
  uint16_t nMaxPage;
  uint16_t nCopies;
  HINSTANCE hInstance;
  intptr_t lCustData;
  LPPRINTHOOKPROC lpfnPrintHook;
  LPSETUPHOOKPROC lpfnSetupHook;
  const char* lpPrintTemplateName;
  const char* lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
};
using LPPRINTDLGA = PRINTDLGA*;

// The size value of the record: 66, its packed size with 32-bit pointers.
inline constexpr uint32_t PRINTDLG_SIZE = 66;

inline constexpr uint32_t PD_ALLPAGES = 0x00000000;
inline constexpr uint32_t PD_SELECTION = 0x00000001;
inline constexpr uint32_t PD_PAGENUMS = 0x00000002;
inline constexpr uint32_t PD_NOSELECTION = 0x00000004;
inline constexpr uint32_t PD_NOPAGENUMS = 0x00000008;
inline constexpr uint32_t PD_COLLATE = 0x00000010;
inline constexpr uint32_t PD_PRINTTOFILE = 0x00000020;
inline constexpr uint32_t PD_PRINTSETUP = 0x00000040;
inline constexpr uint32_t PD_NOWARNING = 0x00000080;
inline constexpr uint32_t PD_RETURNDC = 0x00000100;
inline constexpr uint32_t PD_RETURNIC = 0x00000200;
inline constexpr uint32_t PD_RETURNDEFAULT = 0x00000400;
inline constexpr uint32_t PD_SHOWHELP = 0x00000800;
inline constexpr uint32_t PD_ENABLEPRINTHOOK = 0x00001000;
inline constexpr uint32_t PD_ENABLESETUPHOOK = 0x00002000;
inline constexpr uint32_t PD_ENABLEPRINTTEMPLATE = 0x00004000;
inline constexpr uint32_t PD_ENABLESETUPTEMPLATE = 0x00008000;
inline constexpr uint32_t PD_ENABLEPRINTTEMPLATEHANDLE = 0x00010000;
inline constexpr uint32_t PD_ENABLESETUPTEMPLATEHANDLE = 0x00020000;
inline constexpr uint32_t PD_USEDEVMODECOPIES = 0x00040000;
inline constexpr uint32_t PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000;
inline constexpr uint32_t PD_DISABLEPRINTTOFILE = 0x00080000;
inline constexpr uint32_t PD_HIDEPRINTTOFILE = 0x00100000;
inline constexpr uint32_t PD_NONETWORKBUTTON = 0x00200000;
inline constexpr uint32_t PD_CURRENTPAGE = 0x00400000;
inline constexpr uint32_t PD_NOCURRENTPAGE = 0x00800000;

// Shows the print dialog (the page setup dialog with PD_PRINTSETUP; no dialog at all with
// PD_RETURNDEFAULT, which reports the default printer). Nonzero when the user confirmed:
// Flags say which range was chosen (PD_SELECTION, PD_PAGENUMS, PD_CURRENTPAGE), whether to
// collate and print to a file; nFromPage and nToPage hold the chosen pages when the user
// chose a page range, nCopies the copies when the user changed them; everything else comes
// back as it went in. The page range is offered only when nMinPage differs from nMaxPage.
// Zero when the user cancelled (CommDlgExtendedError 0) or the dialog failed:
// CDERR_STRUCTSIZE, CDERR_NOHOOK, a template error as for the colour dialog,
// CDERR_DIALOGFAILURE (owner gone), PDERR_INITFAILURE (PD_PAGENUMS with pages outside
// nMinPage..nMaxPage), PDERR_RETDEFFAILURE (PD_RETURNDEFAULT with device handles given) or
// PDERR_NODEFAULTPRN (no printer, and printing to a file is not allowed or not a choice).
int32_t PrintDlgA(LPPRINTDLGA pd);
