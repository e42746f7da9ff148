#pragma once
// The font dialog of the common dialog library, over Qt's font dialog.
// UI thread only; the call shows a modal dialog owned by the record's window and returns when
// it has closed.

#include <cstdint>

#include "platform/comdlg/color_dialog.h"
#include "platform/comdlg/comdlg_types.h"
#include "platform/gdi/gdi.h"

inline constexpr int LF_FACESIZE = 32;

// A logical font in its published field order: 5 numbers, 8 bytes, the face name: 60 bytes.
struct LOGFONTA {
  int32_t lfHeight;  // > 0 cell height, < 0 character height, in screen pixels; 0 default
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;  // 100 thin ... 400 normal, 700 bold ... 900
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];  // locale's encoding; a name that fills all 32 bytes ends there
};
static_assert(sizeof(LOGFONTA) == 60);
using LPLOGFONTA = LOGFONTA*;

using LPCFHOOKPROC = LPCCHOOKPROC;

// The font dialog's record in its published field order.
struct CHOOSEFONTA {
  uint32_t lStructSize;
  HWND hwndOwner;
  HDC hDC;  // a printer's device context for CF_PRINTERFONTS; the screen's fonts are offered
  LPLOGFONTA lpLogFont;  // in with CF_INITTOLOGFONTSTRUCT; out: the choice
  int32_t iPointSize;    // out: tenths of a point
  uint32_t Flags;
  COLORREF rgbColors;  // text colour, in and out with CF_EFFECTS
  intptr_t lCustData;
  LPCFHOOKPROC lpfnHook;
  const char* lpTemplateName;
  HINSTANCE hInstance;
  char* lpszStyle;  // with CF_USESTYLE: the style name, in and out (LF_FACESIZE bytes)
  uint16_t nFontType;
  uint16_t alignment;  // keeps the published layout
  int32_t nSizeMin;    // with CF_LIMITSIZE, in points
  int32_t nSizeMax;
};
using LPCHOOSEFONTA = CHOOSEFONTA*;

// The size value of the record: 60, its size with 32-bit pointers.
inline constexpr uint32_t CHOOSEFONT_SIZE = 60;

inline constexpr uint32_t CF_SCREENFONTS = 0x00000001;
inline constexpr uint32_t CF_PRINTERFONTS = 0x00000002;
inline constexpr uint32_t CF_BOTH = 0x00000003;
inline constexpr uint32_t CF_SHOWHELP = 0x00000004;
inline constexpr uint32_t CF_ENABLEHOOK = 0x00000008;
inline constexpr uint32_t CF_ENABLETEMPLATE = 0x00000010;
inline constexpr uint32_t CF_ENABLETEMPLATEHANDLE = 0x00000020;
inline constexpr uint32_t CF_INITTOLOGFONTSTRUCT = 0x00000040;
inline constexpr uint32_t CF_USESTYLE = 0x00000080;
inline constexpr uint32_t CF_EFFECTS = 0x00000100;
inline constexpr uint32_t CF_APPLY = 0x00000200;
inline constexpr uint32_t CF_ANSIONLY = 0x00000400;
inline constexpr uint32_t CF_SCRIPTSONLY = CF_ANSIONLY;
inline constexpr uint32_t CF_NOVECTORFONTS = 0x00000800;
inline constexpr uint32_t CF_NOOEMFONTS = CF_NOVECTORFONTS;
inline constexpr uint32_t CF_NOSIMULATIONS = 0x00001000;
inline constexpr uint32_t CF_LIMITSIZE = 0x00002000;
inline constexpr uint32_t CF_FIXEDPITCHONLY = 0x00004000;
inline constexpr uint32_t CF_WYSIWYG = 0x00008000;
inline constexpr uint32_t CF_FORCEFONTEXIST = 0x00010000;
inline constexpr uint32_t CF_SCALABLEONLY = 0x00020000;
inline constexpr uint32_t CF_TTONLY = 0x00040000;
inline constexpr uint32_t CF_NOFACESEL = 0x00080000;
inline constexpr uint32_t CF_NOSTYLESEL = 0x00100000;
inline constexpr uint32_t CF_NOSIZESEL = 0x00200000;
inline constexpr uint32_t CF_SELECTSCRIPT = 0x00400000;
inline constexpr uint32_t CF_NOSCRIPTSEL = 0x00800000;
inline constexpr uint32_t CF_NOVERTFONTS = 0x01000000;

// nFontType bits.
inline constexpr uint16_t BOLD_FONTTYPE = 0x0100;
inline constexpr uint16_t ITALIC_FONTTYPE = 0x0200;
inline constexpr uint16_t REGULAR_FONTTYPE = 0x0400;
inline constexpr uint16_t SCREEN_FONTTYPE = 0x2000;

// Character sets (lfCharSet), as far as CF_SELECTSCRIPT tells them apart.
inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SYMBOL_CHARSET = 2;
inline constexpr uint8_t SHIFTJIS_CHARSET = 128;
inline constexpr uint8_t HANGUL_CHARSET = 129;
inline constexpr uint8_t GB2312_CHARSET = 134;
inline constexpr uint8_t CHINESEBIG5_CHARSET = 136;
inline constexpr uint8_t GREEK_CHARSET = 161;
inline constexpr uint8_t HEBREW_CHARSET = 177;
inline constexpr uint8_t ARABIC_CHARSET = 178;
inline constexpr uint8_t RUSSIAN_CHARSET = 204;
inline constexpr uint8_t THAI_CHARSET = 222;

// Shows the dialog. Nonzero when the user confirmed: the logical font holds the choice, its
// height as the negative character height at the screen's resolution. Zero when the user
// cancelled (CommDlgExtendedError 0, nothing written) or the dialog failed: CDERR_STRUCTSIZE,
// CDERR_INITIALIZATION (no logical font), CDERR_NOHOOK, a template error as for the colour
// dialog, CDERR_DIALOGFAILURE (owner gone), CFERR_MAXLESSTHANMIN (CF_LIMITSIZE with
// nSizeMax < nSizeMin) or CFERR_NOFONTS (no installed font passes the CF_ filters).
// The CF_SCREENFONTS and CF_PRINTERFONTS bits are not needed: the screen's fonts are always
// offered. With CF_EFFECTS the dialog offers colour, underline and strike-out; with
// CF_LIMITSIZE it accepts only sizes from nSizeMin to nSizeMax points.
int32_t ChooseFontA(LPCHOOSEFONTA cf);
