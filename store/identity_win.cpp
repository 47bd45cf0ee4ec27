/*
 * Implements the platform layer for Windows. The OS description combines the major and minor
 * numbers from GetVersionExW with the native processor architecture; for a 6.2 report only, it
 * adds a VerifyVersionInfoW check for 6.3. The own version comes from the fixed file-info block in
 * the version resource of the running executable. Both functions give empty text when a system
 * call they depend on fails.
 */
#include <windows.h>

#include <string>

#include "base/text.h"
#include "store/identity.h"
#include "store/identity_platform.h"

namespace VuzErurid::IdentityPlatform {

std::string DescribeOs() {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  // The extended structure is passed as its base type, and the size field tells the call which
  // form to fill.
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return {};
  SYSTEM_INFO system = {};
  GetNativeSystemInfo(&system);  // a 32-bit process on 64-bit Windows reports the 64-bit system
  bool confirms81 = false;
  // Only a 6.2 report needs the second check. The condition asks for major at least 6, minor at
  // least 3 and service pack at least 0.
  if (version.dwMajorVersion == 6 && version.dwMinorVersion == 2) {
    OSVERSIONINFOEXW wanted = {};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = 6;
    wanted.dwMinorVersion = 3;
    wanted.wServicePackMajor = 0;
    DWORDLONG condition = 0;
    condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    confirms81 = VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, condition);
  }
  return DescribeWindows(static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
                         system.wProcessorArchitecture, confirms81);
}

std::string GetOwnVersion() {
  // 32768 wide characters is the longest path the system accepts. A returned length equal to the
  // buffer size means the path was truncated, so that case is rejected below.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::string block(size, '\0');
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  // The root query "\\" yields the VS_FIXEDFILEINFO block, and a block shorter than that structure
  // is refused before any of its fields are read.
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || !info ||
      infoSize < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  return FormatFileVersion(info->dwFileVersionMS, info->dwFileVersionLS);
}

}  // namespace VuzErurid::IdentityPlatform
