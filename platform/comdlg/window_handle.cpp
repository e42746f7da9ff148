/*
 * Hands out numeric handles for top-level widgets and finds the widgets again. hwndOf() records a
 * handle both as a property of the window and in one shared table, which widgetOf() searches. The
 * table has no lock.
 */
#include "platform/comdlg/window_handle.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <unordered_map>

namespace brisola::comdlg {
namespace {

constexpr const char* kHandleProperty = "brisola_hwnd";

struct HandleTable {
  std::unordered_map<HWND, QPointer<QWidget>> windows;
  // Handles grow in steps of 4 from an odd-looking base, as native handles do; never reused.
  HWND next = 0x10010;
};

HandleTable& table() {
  static HandleTable instance;
  return instance;
}

}  // namespace

HWND hwndOf(QWidget* widget) {
  if (widget == nullptr) return 0;
  // A child widget shares its window's handle, so widgetOf() returns the window, not the child.
  QWidget* window = widget->window();
  bool known = false;
  const HWND stored = window->property(kHandleProperty).toULongLong(&known);
  if (known && stored != 0) return stored;

  HandleTable& handles = table();
  const HWND hwnd = handles.next;
  handles.next += 4;
  handles.windows.emplace(hwnd, window);
  window->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(hwnd));
  // Captures the number, not the window, which is already being destroyed when this runs.
  QObject::connect(window, &QObject::destroyed, [hwnd] { table().windows.erase(hwnd); });
  return hwnd;
}

QWidget* widgetOf(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  const auto& windows = table().windows;
  const auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : it->second.data();
}

}  // namespace brisola::comdlg
