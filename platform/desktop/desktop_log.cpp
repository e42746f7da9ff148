/*
 * Defines the log category, with debug lines off by default.
 */
#include "platform/desktop/desktop_log.h"

Q_LOGGING_CATEGORY(lcDesktop, "brisola.desktop", QtInfoMsg)
