// Brisola: records the command line, hands its files to the session's running player when
// there is one, starts loading the SoundFont, shows the window, serves the desktop's media
// controls and runs the event loop until the window is closed.
#include <QApplication>

#include "platform/desktop/file_arguments.h"
#include "platform/desktop/mpris_service.h"
#include "platform/desktop/single_instance.h"
#include "platform/kernel/command_line.h"
#include "platform/sequencer/device.h"
#include "window/frmmain.h"

int main(int argc, char** argv) {
  brisola::kernel::setCommandLine(argc, argv);

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brisola"));
  QApplication::setApplicationVersion(QStringLiteral("0.00.0001"));
  QApplication::setDesktopFileName(QStringLiteral("brisola"));

  // One player per session: a second launch plays in the first one's window.
  if (brisola::desktop::handToRunningPlayer(
          brisola::desktop::filesFromArguments(brisola::kernel::commandLineArgumentList()))) {
    return 0;
  }
  brisola::sequencer::preloadSoundFont();  // ready by the time the start-up timer opens a file

  frmmain window;
  brisola::desktop::MprisService mediaControls(window);
  mediaControls.start();  // without a session bus the player goes on without media controls
  window.show();
  return QApplication::exec();
}
