/*
 * Checks the conversions between UTF-8 and the platform's wide strings, and from UTF-8 to UTF-16LE
 * bytes. Valid text must survive a round trip unchanged, and malformed byte sequences must turn
 * into U+FFFD characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

using VuzErurid::ToUtf8;
using VuzErurid::ToWide;

TEST(Text, Utf8AndWideRoundTrip) {
  const std::string samples[] = {
      "", "plain", "B\xC3\xBCro", "\xED\x95\x9C\xEA\xB8\x80", "\xF0\x9F\x8E\xB5 music", std::string("nul\0inside", 10)};
  for (const std::string& s : samples) EXPECT_EQ(ToUtf8(ToWide(s)), s);
  EXPECT_EQ(ToWide("\xF0\x9F\x8E\xB5").size(), sizeof(wchar_t) == 2 ? 2u : 1u);  // a surrogate pair on Windows
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                                                     // not a lead byte
      {"\xC3", "\xEF\xBF\xBD"},                                  // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate written as UTF-8
  };
  // The count of replacement characters follows the bytes: the overlong pair gives two, the
  // encoded surrogate three.
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(ToWide(c.in)), c.out);
}

TEST(Text, Utf16LeBytes) {
  const struct {
    const char* utf8;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"A1", std::string("A\0"
                         "1\0",
                         4)},
      {"\xED\x95\x9C", std::string("\x5C\xD5", 2)},              // U+D55C
      {"\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},  // U+1F600 as a surrogate pair
      {"a\xFF", std::string("a\0\xFD\xFF", 4)},                  // invalid byte: U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(VuzErurid::ToUtf16Le(c.utf8), c.bytes) << c.utf8;
}
