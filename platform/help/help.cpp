/*
 * Carries out help calls for two viewers that share one list of open windows. Each entry point
 * first records the call, so the trace also sees commands that are then refused, and next sorts
 * the command: quit closes that viewer's windows, display commands go on to show(), and others end
 * with a fixed result. show() reuses a window already open on the file, makes a new one, or gives
 * the file to the desktop. Windows free themselves on close, so the list is swept of dead entries
 * before it is walked.
 */
#include "platform/help/help.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <algorithm>

#include "platform/help/viewer_window.h"
#include "platform/kernel/text_codec.h"

namespace brisola::help {
namespace {

// The list does not own the window: the guarded pointer turns null once the window is deleted,
// which is how forgetClosedWindows recognises a dead entry.
struct OpenWindow {
  Viewer viewer;
  QPointer<ViewerWindow> window;
};

struct State {
  std::function<void(const HelpCall&)> trace;
  DesktopOpener opener;
  std::vector<OpenWindow> windows;
};

State& state() {
  static State instance;
  return instance;
}

bool openWithDesktop(const std::string& absolutePath) {
  // A file URL goes to the desktop's launcher as one argument; no shell ever sees the path.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(absolutePath)));
}

void forgetClosedWindows() {
  auto& windows = state().windows;
  windows.erase(std::remove_if(windows.begin(), windows.end(),
                               [](const OpenWindow& w) { return w.window.isNull(); }),
                windows.end());
}

void closeWindows(Viewer viewer) {
  forgetClosedWindows();
  for (auto& w : state().windows)
    if (w.viewer == viewer && w.window) w.window->close();
  forgetClosedWindows();
}

// The name is converted once here, and later steps use call.file. A null name becomes empty text,
// which show() turns down, so commands that need no file can still arrive with none.
HelpCall record(Viewer viewer, HWND owner, const char* helpFile, uint32_t command, uintptr_t data) {
  HelpCall call{viewer,
                owner,
                helpFile != nullptr,
                helpFile != nullptr ? kernel::fromAnsi(helpFile) : std::string(),
                command,
                data};
  if (state().trace) state().trace(call);
  return call;
}

// The path part of an HTML help file name: "::/topic" and ">window" name places inside it.
std::string pathPart(const std::string& file) {
  // npos is the largest size_t, so the minimum is the earlier marker, or npos only when both are
  // absent. In "guide.chm::/intro.htm>main" the markers are at 9 and 21, and the cut at 9 leaves
  // "guide.chm".
  size_t end = std::min(file.find("::"), file.find('>'));
  return end == std::string::npos ? file : file.substr(0, end);
}

// Shows a file: in a window of ours when its type is one we show, else with the desktop.
// Returns the window of ours (or null) and whether the file was handed on at all.
std::pair<ViewerWindow*, bool> show(Viewer viewer, HWND owner, const std::string& file) {
  QFileInfo info(QString::fromStdString(file));
  // A missing file or a folder stops here, before a window is made or the desktop is asked.
  if (file.empty() || !info.isFile()) return {nullptr, false};
  QString path = info.absoluteFilePath();
  if (!ViewerWindow::shows(path)) {
    const DesktopOpener& opener = state().opener;
    bool opened = opener ? opener(path.toStdString()) : openWithDesktop(path.toStdString());
    return {nullptr, opened};
  }
  forgetClosedWindows();
  // The loop reads w.window without a null test, so it relies on the sweep just before it. The
  // viewer is part of the match: a file open in both viewers has two windows.
  for (auto& w : state().windows)
    if (w.viewer == viewer && w.window->path() == path) {
      w.window->show();
      w.window->raise();
      return {w.window.data(), true};
    }
  // Nothing here deletes the window: it goes when it is closed, or with its owner if it has one.
  auto* window = new ViewerWindow(comdlg::widgetOf(owner), path);
  state().windows.push_back({viewer, window});
  window->show();
  return {window, true};
}

bool isClassicDisplayCommand(uint32_t command) {
  switch (command) {
    // HELP_CONTENTS has the same value as HELP_INDEX, so that case covers both, and a second label
    // would not compile.
    case HELP_CONTEXT:
    case HELP_INDEX:
    case HELP_CONTEXTPOPUP:
    case HELP_FORCEFILE:
    case HELP_CONTEXTMENU:
    case HELP_FINDER:
    case HELP_WM_HELP:
    case HELP_KEY:
    case HELP_PARTIALKEY:
    case HELP_MULTIKEY:
      return true;
    default:
      return false;
  }
}

// HELP_SETCONTENTS equals HELP_SETINDEX and is therefore accepted too.
bool isClassicSettingCommand(uint32_t command) {
  return command == HELP_SETINDEX || command == HELP_SETPOPUP_POS || command == HELP_COMMAND ||
         command == HELP_SETWINPOS;
}

bool isHtmlDisplayCommand(uint32_t command) {
  switch (command) {
    case HH_DISPLAY_TOPIC:
    case HH_DISPLAY_TOC:
    case HH_DISPLAY_INDEX:
    case HH_DISPLAY_SEARCH:
    case HH_KEYWORD_LOOKUP:
    case HH_HELP_CONTEXT:
    case HH_ALINK_LOOKUP:
      return true;
    default:
      return false;
  }
}

}  // namespace

void setCallTrace(std::function<void(const HelpCall&)> sink) { state().trace = std::move(sink); }

void setDesktopOpener(DesktopOpener opener) { state().opener = std::move(opener); }

std::vector<std::string> openViewerWindows(Viewer viewer) {
  forgetClosedWindows();
  std::vector<std::string> files;
  for (const auto& w : state().windows)
    if (w.viewer == viewer) files.push_back(w.window->path().toStdString());
  return files;
}

}  // namespace brisola::help

using brisola::help::Viewer;

int32_t WinHelpA(HWND owner, const char* helpFile, uint32_t command, uintptr_t data) {
  auto call = brisola::help::record(Viewer::Classic, owner, helpFile, command, data);
  // Quit is handled before the file name is looked at, so it works with a null one.
  if (command == HELP_QUIT) {
    brisola::help::closeWindows(Viewer::Classic);
    return 1;
  }
  // These report success with no further effect, whatever file is named; an unknown command gets 0
  // on the next line.
  if (brisola::help::isClassicSettingCommand(command)) return 1;
  if (!brisola::help::isClassicDisplayCommand(command)) return 0;
  return brisola::help::show(Viewer::Classic, owner, call.file).second ? 1 : 0;
}

HWND HtmlHelpA(HWND owner, const char* helpFile, uint32_t command, uintptr_t data) {
  auto call = brisola::help::record(Viewer::Html, owner, helpFile, command, data);
  if (command == HH_CLOSE_ALL) {
    brisola::help::closeWindows(Viewer::Html);
    return 0;
  }
  if (!brisola::help::isHtmlDisplayCommand(command)) return 0;
  auto [window, opened] =
      brisola::help::show(Viewer::Html, owner, brisola::help::pathPart(call.file));
  return brisola::comdlg::hwndOf(window);
}
