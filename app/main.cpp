// Brisola: records the command line, starts loading the SoundFont, shows the window and runs
// the event loop until the window is closed.
#include <QApplication>

#include "platform/kernel/command_line.h"
#include "platform/sequencer/device.h"
#include "window/frmmain.h"

int main(int argc, char** argv) {
  brisola::kernel::setCommandLine(argc, argv);
  // The SoundFont and the command line's song (its whole text is one path) are read while the
  // window is built: the start-up timer's open finds them ready.
  brisola::sequencer::preloadSoundFont(brisola::kernel::commandLineArguments());

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brisola"));
  QApplication::setApplicationVersion(QStringLiteral("0.00.0001"));
  QApplication::setDesktopFileName(QStringLiteral("brisola"));

  frmmain window;
  window.show();
  return QApplication::exec();
}
