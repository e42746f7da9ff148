#pragma once
// Device contexts and their capabilities. A window's device context reports the logical
// resolution of the screen the window is on; a printer's reports the printer's resolution.
// A device context is a number from our own table: one whose device has gone reports nothing.
// UI thread only.

#include <cstdint>
#include <optional>

class QWidget;

using HDC = uintptr_t;

constexpr int32_t HORZRES = 8;
constexpr int32_t VERTRES = 10;
constexpr int32_t LOGPIXELSX = 88;
constexpr int32_t LOGPIXELSY = 90;

// A capability of a device: LOGPIXELSX/LOGPIXELSY in dots per inch, HORZRES/VERTRES in
// pixels. Gives 0 for an unknown index, an unknown device context or a window that is gone.
int32_t GetDeviceCaps(HDC dc, int32_t index);

// Frees a printer device context and returns nonzero; returns 0 for anything else (a
// window's device context lives as long as its window).
int32_t DeleteDC(HDC dc);

namespace brisola::gdi {

// The device context of a widget's window (the same one for the window's whole life), as the
// forms run time's hDC gives it; 0 for no widget.
HDC deviceContextOf(QWidget* widget);

// A device context for a printer with the given resolution and page size in dots; the print
// dialog hands one out when it is asked to return a device context.
HDC createPrinterDC(int32_t dpiX, int32_t dpiY, int32_t widthDots, int32_t heightDots);

// Test seam: the logical vertical resolution every window device context reports, in place
// of the screen's (0 included); nullopt goes back to the screen's.
void setLogicalPixelsYOverride(std::optional<int32_t> dpi);

}  // namespace brisola::gdi
