// Brisola: records the command line, hands its files to the session's running player when
// there is one, starts loading the SoundFont, shows the window, serves the desktop's media
// controls and runs the event loop until the window is closed.
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/desktop/file_arguments.h"
#include "platform/desktop/mpris_service.h"
#include "platform/desktop/single_instance.h"
#include "platform/kernel/command_line.h"
#include "platform/sequencer/device.h"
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

}  // namespace

int main(int argc, char** argv) {
  brisola::kernel::setCommandLine(argc, argv);
  skipHopelessBusAutolaunch();

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brisola"));
  QApplication::setApplicationVersion(QStringLiteral("0.00.0001"));
  QApplication::setDesktopFileName(QStringLiteral("brisola"));

  // One player per session: a second launch plays in the first one's window.
  const std::vector<std::string> files =
      brisola::desktop::filesFromArguments(brisola::kernel::commandLineArgumentList());
  using brisola::desktop::SessionClaim;
  const SessionClaim claim = brisola::desktop::claimSessionPlayer();
  if (claim == SessionClaim::Claimed && brisola::desktop::handToRunningPlayer(files)) return 0;
  // The SoundFont and the first song are read while the window is built: the start-up
  // timer's open finds them ready.
  brisola::sequencer::preloadSoundFont(files.empty() ? std::string() : files.front());

  frmmain window;
  brisola::desktop::MprisService mediaControls(window);
  mediaControls.start();  // without a session bus the player goes on without media controls
  window.show();
  return QApplication::exec();
}
