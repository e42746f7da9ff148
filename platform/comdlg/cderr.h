#pragma once
// The extended error codes of the common dialog library, as CommDlgExtendedError gives them
// after a dialog function returned zero. 0 means the user cancelled (or nothing failed).
// Codes are grouped by dialog: general ones below 0x1000, then printer, font, file name,
// find/replace and colour codes, each group starting at its own base.

#include <cstdint>

// General codes, any dialog.
inline constexpr uint32_t CDERR_DIALOGFAILURE = 0xFFFF;  // the dialog could not be created
inline constexpr uint32_t CDERR_GENERALCODES = 0x0000;
inline constexpr uint32_t CDERR_STRUCTSIZE = 0x0001;      // the record's size value is wrong
inline constexpr uint32_t CDERR_INITIALIZATION = 0x0002;  // initialisation failed
inline constexpr uint32_t CDERR_NOTEMPLATE = 0x0003;      // a template was asked for, none given
inline constexpr uint32_t CDERR_NOHINSTANCE = 0x0004;     // a template was asked for, no instance
inline constexpr uint32_t CDERR_LOADSTRFAILURE = 0x0005;
inline constexpr uint32_t CDERR_FINDRESFAILURE = 0x0006;
inline constexpr uint32_t CDERR_LOADRESFAILURE = 0x0007;
inline constexpr uint32_t CDERR_LOCKRESFAILURE = 0x0008;
inline constexpr uint32_t CDERR_MEMALLOCFAILURE = 0x0009;
inline constexpr uint32_t CDERR_MEMLOCKFAILURE = 0x000A;
inline constexpr uint32_t CDERR_NOHOOK = 0x000B;  // a hook was asked for, none given
inline constexpr uint32_t CDERR_REGISTERMSGFAIL = 0x000C;

// Printer dialog.
inline constexpr uint32_t PDERR_PRINTERCODES = 0x1000;
inline constexpr uint32_t PDERR_SETUPFAILURE = 0x1001;
inline constexpr uint32_t PDERR_PARSEFAILURE = 0x1002;
inline constexpr uint32_t PDERR_RETDEFFAILURE = 0x1003;
inline constexpr uint32_t PDERR_LOADDRVFAILURE = 0x1004;
inline constexpr uint32_t PDERR_GETDEVMODEFAIL = 0x1005;
inline constexpr uint32_t PDERR_INITFAILURE = 0x1006;
inline constexpr uint32_t PDERR_NODEVICES = 0x1007;
inline constexpr uint32_t PDERR_NODEFAULTPRN = 0x1008;
inline constexpr uint32_t PDERR_DNDMMISMATCH = 0x1009;
inline constexpr uint32_t PDERR_CREATEICFAILURE = 0x100A;
inline constexpr uint32_t PDERR_PRINTERNOTFOUND = 0x100B;
inline constexpr uint32_t PDERR_DEFAULTDIFFERENT = 0x100C;

// Font dialog.
inline constexpr uint32_t CFERR_CHOOSEFONTCODES = 0x2000;
inline constexpr uint32_t CFERR_NOFONTS = 0x2001;
inline constexpr uint32_t CFERR_MAXLESSTHANMIN = 0x2002;

// File-open and file-save dialogs.
inline constexpr uint32_t FNERR_FILENAMECODES = 0x3000;
inline constexpr uint32_t FNERR_SUBCLASSFAILURE = 0x3001;
inline constexpr uint32_t FNERR_INVALIDFILENAME = 0x3002;
inline constexpr uint32_t FNERR_BUFFERTOOSMALL = 0x3003;  // the choice does not fit lpstrFile

// Find and replace dialogs (not offered here; the codes keep their place).
inline constexpr uint32_t FRERR_FINDREPLACECODES = 0x4000;
inline constexpr uint32_t FRERR_BUFFERLENGTHZERO = 0x4001;

// Colour dialog.
inline constexpr uint32_t CCERR_CHOOSECOLORCODES = 0x5000;
