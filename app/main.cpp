// Brisola: records the command line, answers --help and --version, hands its files to the session's
// running player when there is one, starts loading the SoundFont, shows the window, serves the
// desktop's media controls and runs the event loop until the window is closed.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "app/logging.h"
#include "platform/desktop/file_arguments.h"
#include "platform/desktop/mpris_service.h"
#include "platform/desktop/single_instance.h"
#include "platform/kernel/command_line.h"
#include "platform/sequencer/device.h"
#include "songwindow/song_window.h"
#include "window/frmmain.h"

namespace {

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// With no session bus to be found, Qt's set-up asks D-Bus to start one through dbus-launch
// and waits for it. Where that program is missing the attempt can only fail: it is skipped.
void skipHopelessBusAutolaunch() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && ::access((std::string(runtime) + "/bus").c_str(), F_OK) == 0) return;
  if (onPath("dbus-launch")) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

constexpr const char* kUsage =
    "Usage: brisola [FILE...]\n"
    "Plays Standard MIDI Files in a small window, one after another.\n"
    "Each FILE is a path or a file:// URI; when all the arguments joined with blanks name a\n"
    "file, that is the one file. With a player already running in the session, the files\n"
    "play there.\n"
    "\n"
    "  --help     show this and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "A file named --help or --version plays as any other.\n";

// "--help" or "--version" as the whole command line, where no file has that name.
bool answeredAnOption(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || ::access(arguments.front().c_str(), F_OK) == 0) return false;
  if (arguments.front() == "--help") {
    std::fputs(kUsage, stdout);
    return true;
  }
  if (arguments.front() == "--version") {
    std::fputs("Brisola 0.0.0.1\n", stdout);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  brisola::kernel::setCommandLine(argc, argv);
  const std::vector<std::string> arguments = brisola::kernel::commandLineArgumentList();
  if (answeredAnOption(arguments)) return 0;
  skipHopelessBusAutolaunch();

  // Qt gets only the program's name: every argument is the user's, never an option of Qt's.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("Brisola"));
  QApplication::setApplicationVersion(QStringLiteral("0.00.0001"));
  QApplication::setDesktopFileName(QStringLiteral("brisola"));
  brisola::app::connectEngineLog();
  qCDebug(lcApp) << "started with" << arguments.size() << "arguments";

  // One player per session: a second launch plays in the first one's window.
  // The command line is split into files here, once: the window is handed the result.
  brisola::desktop::FileArguments named = brisola::desktop::filesFromArguments(arguments);
  using brisola::desktop::SessionClaim;
  const SessionClaim claim = brisola::desktop::claimSessionPlayer();
  // The running player names the arguments that name no file, as this window would.
  std::vector<std::string> handed = named.files;
  handed.insert(handed.end(), named.leftOut.begin(), named.leftOut.end());
  if (claim == SessionClaim::Claimed && brisola::desktop::handToRunningPlayer(handed)) {
    qCDebug(lcApp) << "handed" << handed.size() << "files to the running player";
    return 0;
  }
  // The SoundFont and the first song are read while the window is built: the start-up
  // timer's open finds them ready.
  brisola::sequencer::preloadSoundFont(named.files.empty() ? std::string() : named.files.front());

  frmmain window(std::move(named));
  brisola::songwindow::installSongWindow(&window);
  brisola::desktop::MprisService mediaControls(window);
  mediaControls.start();  // without a session bus the player goes on without media controls
  window.show();
  return QApplication::exec();
}
