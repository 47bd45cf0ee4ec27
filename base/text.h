#pragma once
// The one place where UTF-8 (inside the program) and UTF-16 (at Win32 calls) are converted.
#include <string>
#include <string_view>

namespace VuzErurid {

std::string ToUtf8(const std::wstring& wide);
std::wstring ToWide(const std::string& utf8);
// The UTF-16LE bytes of a text (files and registry values that hold UTF-16), without terminator.
std::string ToUtf16Le(const std::string& utf8);
// Reads UTF-16 little-endian bytes up to the first NUL unit or the end of the buffer, whichever comes
// first; a trailing odd byte is ignored. Never reads beyond `size`.
std::string Utf16LeToUtf8(const void* data, std::size_t size);

// Letter case of ASCII only: A-Z and a-z match; every other byte (UTF-8 included) only matches itself.
char LowerAscii(char c);
std::string LowerAscii(std::string text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
// Orders as the texts in lower case would order, bytes compared as unsigned.
bool LessNoCase(std::string_view a, std::string_view b);

#ifdef _WIN32
// Texts that Windows gives in the ANSI code page (adapter names, paths of the older APIs).
std::string AnsiToUtf8(const char* text);
#endif

}  // namespace VuzErurid
