#pragma once
// The one place where UTF-8 (inside the program) and UTF-16 (at Win32 calls) are converted.
#include <string>

namespace VuzErurid {

std::string ToUtf8(const std::wstring& wide);
std::wstring ToWide(const std::string& utf8);
// The UTF-16LE bytes of a text (files and registry values that hold UTF-16), without terminator.
std::string ToUtf16Le(const std::string& utf8);
// Reads UTF-16 little-endian bytes up to the first NUL unit or the end of the buffer, whichever comes
// first; a trailing odd byte is ignored. Never reads beyond `size`.
std::string Utf16LeToUtf8(const void* data, std::size_t size);

#ifdef _WIN32
// Texts that Windows gives in the ANSI code page (adapter names, paths of the older APIs).
std::string AnsiToUtf8(const char* text);
#endif

}  // namespace VuzErurid
