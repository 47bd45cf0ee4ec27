/*
 * Wraps the Win32 file calls for UTF-8 paths. Each function converts the path with ToWide before
 * the call, so callers never handle wide strings.
 */
#include <windows.h>

#include "base/file_io.h"
#include "base/text.h"

namespace VuzErurid {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(ToWide(path).c_str(), ToWide(mode).c_str());
}

bool RemoveFile(const std::string& path) { return DeleteFileW(ToWide(path).c_str()) != 0; }

bool PathExists(const std::string& path) { return GetFileAttributesW(ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
  // A path whose attributes cannot be read, such as a missing one, is neither a folder nor a file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(ToWide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  // The size arrives as two 32-bit halves, so a high half of 1 and a low half of 5 give 4294967301
  // bytes; -1 means the attributes could not be read.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

}  // namespace VuzErurid
