#pragma once
#include <string>

namespace VuzErurid {

// The "FileVersion" text of a program file's version resource, for the first language and code page
// it lists (UTF-8); empty when the file has no version resource. Natively always empty.
std::string GetFileVersionString(const std::string& path);

}  // namespace VuzErurid
