#pragma once
// The program's logging categories, silent unless QT_LOGGING_RULES turns them on (for example
// "brisola.*.debug=true"): brisola.app for the start, and the engine's areas, brisola.commands
// (each command string and its reply) and brisola.engine (SoundFonts loaded, the transport),
// which reach Qt's log through the sinks set here. UI thread, before the engine starts.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace brisola::app {

// Gives each engine area whose category is on the function that writes to it.
void connectEngineLog();

}  // namespace brisola::app
