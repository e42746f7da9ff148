#pragma once
// Plain types shared by the dialog records.

#include <cstdint>

#include "platform/comdlg/window_handle.h"
#include "platform/kernel/module_instance.h"  // HINSTANCE

// A dialog hook procedure: window, message, two message parameters; returns nonzero when it
// handled the message. The dialogs here call no hooks; the type keeps the records' layout.
using LPCCHOOKPROC = uintptr_t (*)(HWND, uint32_t, uintptr_t, intptr_t);
