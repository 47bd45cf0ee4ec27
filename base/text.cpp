/*
 * Converts text between UTF-8, wide strings and UTF-16LE bytes, always passing through ToWide or
 * ToUtf8, which put U+FFFD for bad sequences; also compares and orders texts ignoring ASCII letter
 * case only.
 */
#include "base/text.h"

#include <algorithm>
#include <cstdint>

namespace VuzErurid {

// wchar_t is UTF-16 on Windows and UTF-32 elsewhere; both are handled, invalid input becomes U+FFFD.
std::string ToUtf8(const std::wstring& wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char32_t>(wide[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // A high surrogate joins a following low one: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
      // = U+1F600.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
        const char32_t low = static_cast<char32_t>(wide[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // Lone surrogates and values past U+10FFFF become U+FFFD before encoding.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Two bytes for U+0080 to U+07FF: U+00E9 gives 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring ToWide(const std::string& utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b <= 0xF4) {
      len = b < 0xE0 ? 2 : (b < 0xF0 ? 3 : 4);
      // Keeps the lead byte's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07 for
      // four.
      char32_t v = b & (0xFF >> (len + 1));
      // A sequence cut off by the end of the text fails here.
      bool ok = i + len <= utf8.size();
      for (std::size_t k = 1; ok && k < len; ++k) {
        const unsigned char cb = static_cast<unsigned char>(utf8[i + k]);
        ok = (cb & 0xC0) == 0x80;
        v = (v << 6) | (cb & 0x3F);
      }
      const char32_t minimum = len == 2 ? 0x80 : (len == 3 ? 0x800 : 0x10000);
      // Overlong forms, values past U+10FFFF and encoded surrogates are refused.
      if (ok && v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        c = v;
      } else {
        // A bad sequence costs one byte only, so the bytes after it are decoded afresh.
        len = 1;
      }
    }
    i += len;
    if constexpr (sizeof(wchar_t) == 2) {
      // Where wchar_t is 16 bits, code points above U+FFFF become surrogate pairs.
      if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

std::string ToUtf16Le(const std::string& utf8) {
  std::string bytes;
  auto put = [&bytes](std::uint32_t unit) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
  };
  for (wchar_t unit : ToWide(utf8)) {
    // On Windows ToWide already gives surrogate pairs; elsewhere wchar_t holds whole code points.
    const auto value = static_cast<std::uint32_t>(unit);
    // Only reached where wchar_t is 32 bits; the pair is built as in ToWide.
    if (value > 0xFFFF) {
      put(0xD800 + ((value - 0x10000) >> 10));
      put(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      put(value);
    }
  }
  return bytes;
}

std::string Utf16LeToUtf8(const void* data, std::size_t size) {
  if (data == nullptr) return {};
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::wstring wide;
  // Steps by two bytes, so a final odd byte is skipped.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    char32_t unit = bytes[i] | (bytes[i + 1] << 8);
    // The first NUL unit ends the text, even with bytes left.
    if (unit == 0) break;
    if constexpr (sizeof(wchar_t) == 4) {
      // Pairs are joined here; ToUtf8 joins them itself where wchar_t is 16 bits wide.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
        const char32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
    }
    // An unpaired surrogate is kept here and turned into U+FFFD by ToUtf8.
    wide.push_back(static_cast<wchar_t>(unit));
  }
  return ToUtf8(wide);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  // The length check keeps text.size() - suffix.size() from wrapping around.
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool LessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Bytes compared as unsigned, so UTF-8 bytes (0x80 and up) sort after every ASCII byte; "Abc"
    // is less than "abd".
    return static_cast<unsigned char>(LowerAscii(x)) < static_cast<unsigned char>(LowerAscii(y));
  });
}

}  // namespace VuzErurid
