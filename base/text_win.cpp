/*
 * Converts ANSI code page text to UTF-8 through UTF-16.
 */
#include <windows.h>

#include "base/text.h"

namespace VuzErurid {

std::string AnsiToUtf8(const char* text) {
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // The length counts the terminator: 1 is an empty text, 0 a failure.
  if (length <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  // Drops the terminator that the length included.
  wide.resize(static_cast<std::size_t>(length - 1));
  return ToUtf8(wide);
}

}  // namespace VuzErurid
