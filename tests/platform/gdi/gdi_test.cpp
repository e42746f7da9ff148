/*
 * Checks the device contexts that stand in for windows and printers, and what GetDeviceCaps
 * reports for them. A window's context is looked up from the widget and dies with it, while a
 * printer's is created and deleted by hand. The override of the vertical resolution is shared by
 * the window contexts, so a test that sets it must clear it again.
 */
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

namespace {

using brisola::gdi::deviceContextOf;
using brisola::gdi::setLogicalPixelsYOverride;

TEST(DeviceContext, OnePerWindowWhileItLivesAndDeadAfter) {
  auto window = std::make_unique<QWidget>();
  auto* child = new QWidget(window.get());
  HDC dc = deviceContextOf(window.get());
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(deviceContextOf(window.get()), dc);
  EXPECT_EQ(deviceContextOf(child), dc) << "a control draws in its window's context";
  QWidget other;
  EXPECT_NE(deviceContextOf(&other), dc);
  EXPECT_EQ(deviceContextOf(nullptr), 0u);

  // Deletes the child too. Only the number in dc remains, and looking it up must not reach the
  // deleted widget.
  window.reset();
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 0) << "a gone window reports nothing";
}

TEST(DeviceCaps, LogicalPixelsFollowTheWindowUnlessOverridden) {
  QWidget window;
  HDC dc = deviceContextOf(&window);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), window.logicalDpiY());
  EXPECT_GT(GetDeviceCaps(dc, LOGPIXELSY), 0);
  // 0 is an override like the others; only nullopt brings the window's own value back.
  for (int32_t dpi : {96, 120, 144, 0}) {
    setLogicalPixelsYOverride(dpi);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), dpi);
  }
  setLogicalPixelsYOverride(std::nullopt);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), window.logicalDpiY());
}

TEST(DeviceCaps, UnknownIndexOrDeviceGivesZero) {
  QWidget window;
  HDC dc = deviceContextOf(&window);
  EXPECT_EQ(GetDeviceCaps(dc, 12345), 0);
  EXPECT_EQ(GetDeviceCaps(0, LOGPIXELSY), 0);
  // Handles are plain numbers, so a neighbouring value that was not given out must be refused.
  EXPECT_EQ(GetDeviceCaps(dc + 1, LOGPIXELSY), 0);
  EXPECT_EQ(DeleteDC(dc), 0) << "a window's device context is not deleted";
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), window.logicalDpiY());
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
  // The first delete ended the handle, so a second one reports failure.
  EXPECT_EQ(DeleteDC(printer), 0);
  EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSY), 0);
}

}  // namespace
