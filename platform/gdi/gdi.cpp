/*
 * Keeps one table of device contexts for windows and printers, numbered from the same counter, so
 * a number names at most one device. GetDeviceCaps looks among the printers first, then the
 * windows; a printer answers with the figures stored at its creation, a window is asked for its
 * current ones at each call. A window's entries go when it is destroyed, a printer's when DeleteDC
 * is called.
 */
#include "platform/gdi/gdi.h"

#include <QPointer>
#include <QWidget>
#include <unordered_map>

namespace {

struct PrinterDevice {
  int32_t dpiX, dpiY, width, height;
};

struct Devices {
  std::unordered_map<HDC, QPointer<QWidget>> windows;
  std::unordered_map<QWidget*, HDC> windowContexts;
  std::unordered_map<HDC, PrinterDevice> printers;
  // Numbers grow in steps of 4 and are never reused, so a stale one names nothing.
  HDC next = 0x30022;
  std::optional<int32_t> logicalPixelsY;
};

Devices& devices() {
  static Devices instance;
  return instance;
}

int32_t windowCaps(const QWidget& window, int32_t index) {
  switch (index) {
    case LOGPIXELSX:
      return window.logicalDpiX();
    case LOGPIXELSY:
      // An override of 0 stays in force, since value_or falls through to the window's own figure
      // only when the optional is empty.
      return devices().logicalPixelsY.value_or(window.logicalDpiY());
    case HORZRES:
      return window.width();
    case VERTRES:
      return window.height();
    default:
      return 0;
  }
}

int32_t printerCaps(const PrinterDevice& printer, int32_t index) {
  switch (index) {
    case LOGPIXELSX:
      return printer.dpiX;
    case LOGPIXELSY:
      return printer.dpiY;
    case HORZRES:
      return printer.width;
    case VERTRES:
      return printer.height;
    default:
      return 0;
  }
}

}  // namespace

int32_t GetDeviceCaps(HDC dc, int32_t index) {
  Devices& d = devices();
  if (auto it = d.printers.find(dc); it != d.printers.end()) return printerCaps(it->second, index);
  auto it = d.windows.find(dc);
  if (it == d.windows.end() || it->second.isNull()) return 0;
  return windowCaps(*it->second, index);
}

int32_t DeleteDC(HDC dc) { return devices().printers.erase(dc) == 1 ? 1 : 0; }

namespace brisola::gdi {

HDC deviceContextOf(QWidget* widget) {
  if (widget == nullptr) return 0;
  // Child widgets are mapped to their top-level window, so all widgets in one window share its
  // device context.
  QWidget* window = widget->window();
  Devices& d = devices();
  if (auto it = d.windowContexts.find(window); it != d.windowContexts.end()) return it->second;
  HDC dc = d.next;
  d.next += 4;
  d.windows[dc] = window;
  d.windowContexts[window] = dc;
  // Both maps are cleared together. If the address stayed in windowContexts, a later window
  // allocated at the same address would be given the old number.
  QObject::connect(window, &QObject::destroyed, [window, dc] {
    devices().windows.erase(dc);
    devices().windowContexts.erase(window);
  });
  return dc;
}

HDC createPrinterDC(int32_t dpiX, int32_t dpiY, int32_t widthDots, int32_t heightDots) {
  Devices& d = devices();
  HDC dc = d.next;
  d.next += 4;
  d.printers[dc] = PrinterDevice{dpiX, dpiY, widthDots, heightDots};
  return dc;
}

void setLogicalPixelsYOverride(std::optional<int32_t> dpi) { devices().logicalPixelsY = dpi; }

}  // namespace brisola::gdi
