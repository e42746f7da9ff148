#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

namespace {

using brisola::gdi::setLogicalPixelsYOverride;
using brisola::gdi::windowHandleOf;
using brisola::gdi::windowOf;

TEST(WindowHandle, StableWhileTheWindowLivesAndDeadAfter) {
  auto window = std::make_unique<QWidget>();
  HWND handle = windowHandleOf(window.get());
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(windowHandleOf(window.get()), handle);
  EXPECT_EQ(windowOf(handle), window.get());
  QWidget other;
  EXPECT_NE(windowHandleOf(&other), handle);

  window.reset();
  EXPECT_EQ(windowOf(handle), nullptr);
  EXPECT_EQ(GetDC(handle), 0u) << "a gone window has no device context";
  EXPECT_EQ(windowHandleOf(nullptr), 0u);
  EXPECT_EQ(windowOf(0), nullptr);
  EXPECT_EQ(windowOf(12345), nullptr);
}

TEST(DeviceCaps, LogicalPixelsFollowTheWindowUnlessOverridden) {
  QWidget window;
  HDC dc = GetDC(windowHandleOf(&window));
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), window.logicalDpiY());
  EXPECT_GT(GetDeviceCaps(dc, LOGPIXELSY), 0);
  for (int32_t dpi : {96, 120, 144, 0}) {
    setLogicalPixelsYOverride(dpi);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), dpi);
  }
  setLogicalPixelsYOverride(std::nullopt);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), window.logicalDpiY());
  EXPECT_EQ(ReleaseDC(windowHandleOf(&window), dc), 1);
}

TEST(DeviceCaps, UnknownIndexOrDeviceGivesZero) {
  QWidget window;
  HWND handle = windowHandleOf(&window);
  HDC dc = GetDC(handle);
  EXPECT_EQ(GetDeviceCaps(dc, 12345), 0);
  EXPECT_EQ(GetDeviceCaps(0, LOGPIXELSY), 0);
  EXPECT_EQ(GetDeviceCaps(handle, LOGPIXELSY), 0) << "a window handle is not a device context";
  EXPECT_EQ(DeleteDC(dc), 0) << "a window's device context is not deleted";
}

TEST(DeviceCaps, PrinterContextReportsItsResolutionUntilDeleted) {
  HDC printer = brisola::gdi::createPrinterDC(600, 1200, 4960, 7016);
  EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSY), 1200);
  EXPECT_EQ(GetDeviceCaps(printer, VERTRES), 7016);
  setLogicalPixelsYOverride(96);
  EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSY), 1200) << "the screen seam leaves printers alone";
  setLogicalPixelsYOverride(std::nullopt);
  EXPECT_EQ(DeleteDC(printer), 1);
  EXPECT_EQ(DeleteDC(printer), 0);
  EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSY), 0);
}

}  // namespace
