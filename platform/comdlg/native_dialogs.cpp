#include "platform/comdlg/native_dialogs.h"

#include <QGuiApplication>
#include <QString>
#include <cstdlib>

namespace brisola::comdlg {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool desktopDialogsAvailable() {
  const QString platform = QGuiApplication::platformName();
  const bool windowing = platform == QLatin1String("xcb") || platform.startsWith("wayland");
  if (!windowing) return false;
  // A desktop session names itself; a bare X server (Xvfb in a test) has none.
  return isSet("XDG_CURRENT_DESKTOP") || isSet("DESKTOP_SESSION");
}

}  // namespace brisola::comdlg
