#include <windows.h>

#include "base/file_io.h"
#include "base/text.h"

namespace VuzErurid {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(ToWide(path).c_str(), ToWide(mode).c_str());
}

bool RemoveFile(const std::string& path) { return DeleteFileW(ToWide(path).c_str()) != 0; }

}  // namespace VuzErurid
