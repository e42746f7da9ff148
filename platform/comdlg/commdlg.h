#pragma once
// The common dialog library: every dialog's record and function, the extended error and the
// window handles the records carry.

#include "platform/comdlg/cderr.h"
#include "platform/comdlg/extended_error.h"
#include "platform/comdlg/file_dialog.h"
#include "platform/comdlg/window_handle.h"
// The colour, font and printer dialogs.
#include "platform/comdlg/color_dialog.h"
#include "platform/comdlg/font_dialog.h"
#include "platform/comdlg/print_dialog.h"
