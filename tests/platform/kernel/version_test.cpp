/*
 * Checks that GetVersionExA fills in the platform only when the caller has set the expected record
 * size.
 */
#include "platform/kernel/version.h"

#include <gtest/gtest.h>

TEST(GetVersionExA, ReportsTheNtFamilyUnlessTestsAskOtherwise) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = 148;
  EXPECT_NE(GetVersionExA(&info), 0);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);

  brisola::kernel::setReportedPlatformId(VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_NE(GetVersionExA(&info), 0);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  // The reported platform outlives the test, so it is put back for the tests that follow.
  brisola::kernel::setReportedPlatformId(VER_PLATFORM_WIN32_NT);
}

TEST(GetVersionExA, AWrongRecordSizeFailsAndLeavesTheRecord) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = 156;
  EXPECT_EQ(GetVersionExA(&info), 0);
  EXPECT_EQ(info.dwPlatformId, 0u);
}
