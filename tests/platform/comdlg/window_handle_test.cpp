/*
 * Checks the two-way mapping between widgets and window handles: a handle is stable while its
 * window lives, and leads to null afterwards.
 */
#include "platform/comdlg/window_handle.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

using brisola::comdlg::hwndOf;
using brisola::comdlg::widgetOf;

namespace {

TEST(WindowHandle, RoundTripsAndForgetsDestroyedWindows) {
  auto window = std::make_unique<QWidget>();
  auto* child = new QWidget(window.get());
  const HWND hwnd = hwndOf(window.get());
  EXPECT_NE(hwnd, 0u);
  EXPECT_EQ(hwndOf(window.get()), hwnd) << "one handle for the life of the window";
  EXPECT_EQ(hwndOf(child), hwnd) << "a child gives its window's handle";
  EXPECT_EQ(widgetOf(hwnd), window.get());

  QWidget other;
  EXPECT_NE(hwndOf(&other), hwnd);

  // The raw handle value outlives its window, so looking it up afterwards must give null and not a
  // dangling pointer.
  window.reset();
  EXPECT_EQ(widgetOf(hwnd), nullptr);
  EXPECT_EQ(widgetOf(0), nullptr);
  EXPECT_EQ(widgetOf(hwnd + 1), nullptr);
  EXPECT_EQ(hwndOf(nullptr), 0u);
}

}  // namespace
