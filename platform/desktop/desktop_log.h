#pragma once
// The desktop's logging category, brisola.desktop: the session bus's calls on the player (the
// media controls, files handed over) and what became of them. Silent unless QT_LOGGING_RULES
// turns it on. UI thread only.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
