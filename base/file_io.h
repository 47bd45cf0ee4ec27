#pragma once
// Files named by UTF-8 paths: on Windows they are opened by their wide form, so a path outside the
// ANSI code page (a user name in another script) works.
#include <cstdio>
#include <string>

namespace VuzErurid {

// std::fopen with a UTF-8 path; null when the file cannot be opened.
std::FILE* OpenFile(const std::string& path, const char* mode);
// Deletes a file; true when it was deleted.
bool RemoveFile(const std::string& path);

}  // namespace VuzErurid
