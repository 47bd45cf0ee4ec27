/*
 * Reads the FileVersion string from a Windows program file's version resource. It sizes and loads
 * the whole resource block, takes the first language and code page pair listed, and queries the
 * string stored under that pair. Every failure along the way gives empty text.
 */
#include <windows.h>

#include <cwchar>
#include <vector>

#include "base/file_version.h"
#include "base/text.h"

namespace VuzErurid {

std::string GetFileVersionString(const std::string& path) {
  const std::wstring file = ToWide(path);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
  // Zero means the file has no version resource or could not be read.
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (!::GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return {};
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT bytes = 0;
  if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &bytes) ||
      bytes < sizeof(Translation)) {
    return {};
  }
  wchar_t query[64];
  // Each half is printed as four lowercase hex digits, so language 0x1A2B and code page 0x03C4
  // give the key 1a2b03c4; the whole query stays well under the 64-character buffer.
  std::swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", translations[0].language,
                translations[0].codePage);
  wchar_t* text = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&text), &length) || text == nullptr ||
      length == 0) {
    return {};
  }
  // The length counts the terminator when there is one; never read past it.
  std::wstring value(text, length);
  const auto nul = value.find(L'\0');
  if (nul != std::wstring::npos) value.resize(nul);
  return ToUtf8(value);
}

}  // namespace VuzErurid
