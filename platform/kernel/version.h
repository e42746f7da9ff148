#pragma once
// The operating system's version record. This platform reports itself as a member of the NT
// family (platform identifier 2). Tests can make it report another family.

#include <cstdint>

constexpr uint32_t VER_PLATFORM_WIN32s = 0;
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

// Five 32-bit fields and 128 characters of service-pack text: 148 bytes.
struct OSVERSIONINFOA {
  uint32_t dwOSVersionInfoSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformId;
  char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Fills the record when its size field is 148 and returns nonzero; otherwise returns 0 and
// leaves the record untouched.
int32_t GetVersionExA(OSVERSIONINFOA* info);

namespace brisola::kernel {

// Test seam: the platform identifier that GetVersionExA reports (2 unless changed).
void setReportedPlatformId(uint32_t platformId);

}  // namespace brisola::kernel
