/*
 * Hands engine log lines to Qt's categories, whose debug state is read once, when the sinks are
 * set, not per line.
 */
#include "app/logging.h"

#include <string>

#include "platform/kernel/diagnostics.h"

Q_LOGGING_CATEGORY(lcApp, "brisola.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCommands, "brisola.commands", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngine, "brisola.engine", QtInfoMsg)

namespace brisola::app {

namespace {
// Passed through "%s" so that a percent sign in the line is printed, not read as a format.
void toCommands(const std::string& line) { qCDebug(lcCommands, "%s", line.c_str()); }
void toEngine(const std::string& line) { qCDebug(lcEngine, "%s", line.c_str()); }
}  // namespace

void connectEngineLog() {
  using kernel::LogArea;
  kernel::setLogSink(LogArea::Commands, lcCommands().isDebugEnabled() ? toCommands : nullptr);
  kernel::setLogSink(LogArea::Engine, lcEngine().isDebugEnabled() ? toEngine : nullptr);
}

}  // namespace brisola::app
