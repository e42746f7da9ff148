#pragma once
// The dialog object's logging category, brisola.dialogs: the file dialogs shown and how they
// ended. Silent unless QT_LOGGING_RULES turns it on. UI thread only.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDialogs)
