/*
 * Defines the dialogs' logging category; debug messages are off by default.
 */
#include "dialogs/dialogs_log.h"

Q_LOGGING_CATEGORY(lcDialogs, "brisola.dialogs", QtInfoMsg)
