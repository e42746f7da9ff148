/*
 * Fills the version record from the kernel release that uname reports, while the platform
 * identifier comes from an atomic that tests can change.
 */
#include "platform/kernel/version.h"

#include <sys/utsname.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<uint32_t> reportedPlatformId{VER_PLATFORM_WIN32_NT};
}

namespace brisola::kernel {
void setReportedPlatformId(uint32_t platformId) { reportedPlatformId = platformId; }
}  // namespace brisola::kernel

int32_t GetVersionExA(OSVERSIONINFOA* info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return 0;
  unsigned major = 0, minor = 0, build = 0;
  utsname name{};
  // "6.8.0-45" gives 6, 8 and 0; parts that cannot be read stay 0.
  if (uname(&name) == 0) std::sscanf(name.release, "%u.%u.%u", &major, &minor, &build);
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = build;
  info->dwPlatformId = reportedPlatformId;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return 1;
}
