#pragma once
// The two help viewers. Opening a help file hands it to the viewer for its type: HTML and
// plain-text files open in a small browser window of ours, owned by the caller's window; any
// other file goes to the desktop's own viewer for its type. The quit commands close the
// windows of ours that the viewer opened (a desktop viewer is a program of its own and stays).
// The data value is a number to us: it is recorded and passed on, never read as an address.
// UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/comdlg/window_handle.h"

// Classic viewer commands.
constexpr uint32_t HELP_CONTEXT = 0x0001;
constexpr uint32_t HELP_QUIT = 0x0002;
constexpr uint32_t HELP_INDEX = 0x0003;
constexpr uint32_t HELP_CONTENTS = 0x0003;
constexpr uint32_t HELP_HELPONHELP = 0x0004;
constexpr uint32_t HELP_SETINDEX = 0x0005;
constexpr uint32_t HELP_SETCONTENTS = 0x0005;
constexpr uint32_t HELP_CONTEXTPOPUP = 0x0008;
constexpr uint32_t HELP_FORCEFILE = 0x0009;
constexpr uint32_t HELP_CONTEXTMENU = 0x000A;
constexpr uint32_t HELP_FINDER = 0x000B;
constexpr uint32_t HELP_WM_HELP = 0x000C;
constexpr uint32_t HELP_SETPOPUP_POS = 0x000D;
constexpr uint32_t HELP_KEY = 0x0101;
constexpr uint32_t HELP_COMMAND = 0x0102;
constexpr uint32_t HELP_PARTIALKEY = 0x0105;
constexpr uint32_t HELP_MULTIKEY = 0x0201;
constexpr uint32_t HELP_SETWINPOS = 0x0203;

// HTML viewer commands.
constexpr uint32_t HH_DISPLAY_TOPIC = 0x0000;
constexpr uint32_t HH_DISPLAY_TOC = 0x0001;
constexpr uint32_t HH_DISPLAY_INDEX = 0x0002;
constexpr uint32_t HH_DISPLAY_SEARCH = 0x0003;
constexpr uint32_t HH_KEYWORD_LOOKUP = 0x000D;
constexpr uint32_t HH_HELP_CONTEXT = 0x000F;
constexpr uint32_t HH_CLOSE_ALL = 0x0012;
constexpr uint32_t HH_ALINK_LOOKUP = 0x0013;

// Shows or quits help for 'helpFile' (ANSI code page). Returns nonzero when the command was
// carried out; 0 for an unknown command, a missing file or a viewer that could not start.
int32_t WinHelpA(HWND owner, const char* helpFile, uint32_t command, uintptr_t data);

// The same for the HTML viewer; 'helpFile' may carry "::/topic" and ">window" after the
// file's path, which name a place inside a compiled file and are not part of the path.
// Returns the handle of our viewer window, or 0 (also when the desktop's viewer took the file).
HWND HtmlHelpA(HWND owner, const char* helpFile, uint32_t command, uintptr_t data);

namespace brisola::help {

enum class Viewer { Classic, Html };

// One call as it arrived; 'file' is the path as Unicode text, 'hasFile' false for a null one.
struct HelpCall {
  Viewer viewer;
  HWND owner = 0;
  bool hasFile = false;
  std::string file;
  uint32_t command = 0;
  uintptr_t data = 0;
};

// Test seam: sees every call before it is carried out. An empty sink stops the tracing.
void setCallTrace(std::function<void(const HelpCall&)> sink);

// What hands a file to the desktop's viewer. It gets an absolute path and must not pass it
// through a shell. The default opens the file's URL with the desktop; tests put their own in
// its place so that nothing outside the test starts. An empty opener restores the default.
using DesktopOpener = std::function<bool(const std::string& absolutePath)>;
void setDesktopOpener(DesktopOpener opener);

// The files shown in windows of ours, by viewer, in the order they were opened.
std::vector<std::string> openViewerWindows(Viewer viewer);

}  // namespace brisola::help
