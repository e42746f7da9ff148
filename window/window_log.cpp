/*
 * Debug messages are off by default; info and above are on.
 */
#include "window/window_log.h"

Q_LOGGING_CATEGORY(lcWindow, "brisola.window", QtInfoMsg)
