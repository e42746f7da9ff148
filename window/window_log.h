#pragma once
// The window's logging category, brisola.window: the songs it loads and what refused them.
// Silent unless QT_LOGGING_RULES turns it on. UI thread only.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWindow)
