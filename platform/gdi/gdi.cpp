#include "platform/gdi/gdi.h"

#include <QWidget>
#include <unordered_map>

namespace {

// A window's device context is its handle + 1; printer device contexts are numbered
// 4n + 2 from their own start, so neither can be mistaken for the other or for a window.
constexpr HDC kWindowTag = 1;
constexpr HDC kPrinterTag = 2;

struct PrinterDevice {
  int32_t dpiX, dpiY, width, height;
};

struct Devices {
  std::unordered_map<HDC, PrinterDevice> printers;
  HDC nextPrinter = 0x40000 | kPrinterTag;
  std::optional<int32_t> logicalPixelsY;
};

Devices& devices() {
  static Devices instance;
  return instance;
}

QWidget* windowOfDC(HDC dc) {
  if ((dc & 3) != kWindowTag) return nullptr;
  return brisola::gdi::windowOf(dc - kWindowTag);
}

}  // namespace

HDC GetDC(HWND window) {
  return brisola::gdi::windowOf(window) != nullptr ? window + kWindowTag : 0;
}

int32_t ReleaseDC(HWND window, HDC dc) { return windowOfDC(dc) != nullptr ? 1 : 0; }

int32_t GetDeviceCaps(HDC dc, int32_t index) {
  Devices& d = devices();
  if (auto it = d.printers.find(dc); it != d.printers.end()) {
    const PrinterDevice& p = it->second;
    switch (index) {
      case LOGPIXELSX:
        return p.dpiX;
      case LOGPIXELSY:
        return p.dpiY;
      case HORZRES:
        return p.width;
      case VERTRES:
        return p.height;
      default:
        return 0;
    }
  }
  QWidget* window = windowOfDC(dc);
  if (window == nullptr) return 0;
  switch (index) {
    case LOGPIXELSX:
      return window->logicalDpiX();
    case LOGPIXELSY:
      return d.logicalPixelsY.value_or(window->logicalDpiY());
    case HORZRES:
      return window->width();
    case VERTRES:
      return window->height();
    default:
      return 0;
  }
}

int32_t DeleteDC(HDC dc) { return devices().printers.erase(dc) == 1 ? 1 : 0; }

namespace brisola::gdi {

HDC createPrinterDC(int32_t dpiX, int32_t dpiY, int32_t widthDots, int32_t heightDots) {
  Devices& d = devices();
  HDC dc = d.nextPrinter;
  d.nextPrinter += 4;
  d.printers[dc] = PrinterDevice{dpiX, dpiY, widthDots, heightDots};
  return dc;
}

void setLogicalPixelsYOverride(std::optional<int32_t> dpi) { devices().logicalPixelsY = dpi; }

}  // namespace brisola::gdi
