// Brisola: records the command line, starts loading the SoundFont, shows the window and runs
// the event loop until the window is closed.
#include <QApplication>

#include "platform/kernel/command_line.h"
#include "platform/sequencer/device.h"
#include "window/frmmain.h"

int main(int argc, char** argv) {
  brisola::kernel::setCommandLine(argc, argv);
  brisola::sequencer::preloadSoundFont();  // ready by the time the start-up timer opens a file

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brisola"));
  QApplication::setApplicationVersion(QStringLiteral("0.00.0001"));
  QApplication::setDesktopFileName(QStringLiteral("brisola"));

  frmmain window;
  window.show();
  return QApplication::exec();
}
