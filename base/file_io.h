#pragma once
// Files named by UTF-8 paths: on Windows they are opened by their wide form, so a path outside the
// ANSI code page (a user name in another script) works.
#include <cstdint>
#include <cstdio>
#include <string>

namespace VuzErurid {

// std::fopen with a UTF-8 path; null when the file cannot be opened.
std::FILE* OpenFile(const std::string& path, const char* mode);
// Deletes a file; true when it was deleted.
bool RemoveFile(const std::string& path);

// What lies at a path (links followed): anything at all, a folder, anything that is not a folder.
bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);
// The size in bytes of what lies at the path; -1 when it cannot be asked.
std::int64_t FileSize(const std::string& path);

}  // namespace VuzErurid
