#pragma once
// The file-open and file-save dialogs of the common dialog library, over Qt's file dialog.
// UI thread only; each call shows a modal dialog owned by the record's window and returns when
// it has closed.

#include <cstdint>

#include "platform/comdlg/comdlg_types.h"

using LPOFNHOOKPROC = LPCCHOOKPROC;

// The file dialog's record in its ANSI form. Texts are in the locale's encoding. Only the
// fields up to lpTemplateName exist here, so lStructSize must be OPENFILENAME_SIZE_VERSION_400A.
struct OPENFILENAMEA {
  uint32_t lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char* lpstrFilter;  // description NUL pattern NUL ... NUL: ends with an empty text
  char* lpstrCustomFilter;  // not offered: ignored
  uint32_t nMaxCustFilter;
  uint32_t nFilterIndex;  // 1-based; 0 with no custom filter also means the first
  char* lpstrFile;        // in: initial name; out: the choice
  uint32_t nMaxFile;      // bytes of lpstrFile
  char* lpstrFileTitle;   // out: name and extension of a single choice
  uint32_t nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  uint32_t Flags;
  uint16_t nFileOffset;     // out: where the (first) name starts in lpstrFile
  uint16_t nFileExtension;  // out: where its extension starts, or its closing NUL
  const char* lpstrDefExt;  // appended to a typed name without extension
  intptr_t lCustData;
  LPOFNHOOKPROC lpfnHook;
  const char* lpTemplateName;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

// The size value of the record above: 76, its size with 32-bit pointers.
inline constexpr uint32_t OPENFILENAME_SIZE_VERSION_400A = 76;

inline constexpr uint32_t OFN_READONLY = 0x00000001;
inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
inline constexpr uint32_t OFN_NOCHANGEDIR = 0x00000008;
inline constexpr uint32_t OFN_SHOWHELP = 0x00000010;
inline constexpr uint32_t OFN_ENABLEHOOK = 0x00000020;
inline constexpr uint32_t OFN_ENABLETEMPLATE = 0x00000040;
inline constexpr uint32_t OFN_ENABLETEMPLATEHANDLE = 0x00000080;
inline constexpr uint32_t OFN_NOVALIDATE = 0x00000100;
inline constexpr uint32_t OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr uint32_t OFN_EXTENSIONDIFFERENT = 0x00000400;
inline constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr uint32_t OFN_CREATEPROMPT = 0x00002000;
inline constexpr uint32_t OFN_SHAREAWARE = 0x00004000;
inline constexpr uint32_t OFN_NOREADONLYRETURN = 0x00008000;
inline constexpr uint32_t OFN_NOTESTFILECREATE = 0x00010000;
inline constexpr uint32_t OFN_NONETWORKBUTTON = 0x00020000;
inline constexpr uint32_t OFN_NOLONGNAMES = 0x00040000;
inline constexpr uint32_t OFN_EXPLORER = 0x00080000;
inline constexpr uint32_t OFN_NODEREFERENCELINKS = 0x00100000;
inline constexpr uint32_t OFN_LONGNAMES = 0x00200000;
inline constexpr uint32_t OFN_ENABLEINCLUDENOTIFY = 0x00400000;
inline constexpr uint32_t OFN_ENABLESIZING = 0x00800000;
inline constexpr uint32_t OFN_DONTADDTORECENT = 0x02000000;
inline constexpr uint32_t OFN_FORCESHOWHIDDEN = 0x10000000;

// Show the dialog and write the choice into the record. Nonzero when the user confirmed;
// zero when the user cancelled or the dialog failed, CommDlgExtendedError telling which.
int32_t GetOpenFileNameA(LPOPENFILENAMEA ofn);
int32_t GetSaveFileNameA(LPOPENFILENAMEA ofn);
