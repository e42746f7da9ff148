#include "platform/gdi/window_handle.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <unordered_map>

namespace brisola::gdi {
namespace {

// Handles are multiples of 4 from a start no small number reaches, so that a device context
// can be the window's handle + 1 (see gdi.cpp).
constexpr HWND kFirstHandle = 0x20000;

struct Windows {
  std::unordered_map<QWidget*, HWND> handles;
  std::unordered_map<HWND, QPointer<QWidget>> windows;
  HWND next = kFirstHandle;
};

Windows& registry() {
  static Windows instance;
  return instance;
}

}  // namespace

HWND windowHandleOf(QWidget* window) {
  if (window == nullptr) return 0;
  Windows& r = registry();
  if (auto it = r.handles.find(window); it != r.handles.end()) {
    // The same address can come back for a new window after the old one was deleted.
    if (r.windows[it->second] == window) return it->second;
    r.handles.erase(it);
  }
  HWND handle = r.next;
  r.next += 4;
  r.handles[window] = handle;
  r.windows[handle] = window;
  QObject::connect(window, &QObject::destroyed, [handle] {
    Windows& reg = registry();
    reg.windows.erase(handle);
    for (auto it = reg.handles.begin(); it != reg.handles.end(); ++it)
      if (it->second == handle) {
        reg.handles.erase(it);
        break;
      }
  });
  return handle;
}

QWidget* windowOf(HWND handle) {
  Windows& r = registry();
  auto it = r.windows.find(handle);
  return it == r.windows.end() ? nullptr : it->second.data();
}

}  // namespace brisola::gdi
