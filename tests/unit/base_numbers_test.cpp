/*
 * Checks the base helpers for reading numbers, comparing ASCII text without letter case, and
 * asking what lies at a file path. Lenient reading follows atoi: it skips leading white space,
 * takes one optional sign, reads digits up to the first other byte, and clamps rather than
 * overflows. Strict reading accepts only a whole run of ASCII digits within a digit limit and an
 * optional inclusive range. Case-blind comparison folds only the letters A to Z. The file checks
 * run on a temporary folder that the test builds and then removes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "base/file_io.h"
#include "base/numbers.h"
#include "base/text.h"

using VuzErurid::EndsWithNoCase;
using VuzErurid::EqualsNoCase;
using VuzErurid::LessNoCase;
using VuzErurid::LowerAscii;
using VuzErurid::ParseDigits;
using VuzErurid::StartsWithNoCase;
using VuzErurid::ToInt;
using VuzErurid::ToInt64;

// ---- Lenient reading, as atoi ----

TEST(Numbers, DecimalTextReadsLikeAtoi) {
  // Values beyond int clamp to its limits rather than wrapping, so eleven nines read as
  // 2147483647.
  const struct {
    const char* text;
    int value;
  } cases[] = {{"", 0},
               {"abc", 0},
               {"42", 42},
               {"  -17x", -17},
               {"+8", 8},
               {"\t 5", 5},
               {"12 34", 12},
               {"99999999999", 2147483647},
               {"-99999999999", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(ToInt(c.text), c.value) << c.text;
}

// ToInt64 clamps the same way at the 64-bit limits. INT64_MIN itself, whose size exceeds
// INT64_MAX, still reads exactly.
TEST(Numbers, NumbersAreReadLikeTheRunTimeWithoutOverflow) {
  const struct {
    const char* text;
    std::int64_t value;
  } cases[] = {{"12ab", 12},
               {"  -7", -7},
               {"+3", 3},
               {"x1", 0},
               {"", 0},
               {"9223372036854775807", INT64_MAX},
               {"99999999999999999999", INT64_MAX},
               {"-99999999999999999999", INT64_MIN},
               {"-9223372036854775808", INT64_MIN}};
  for (const auto& c : cases) EXPECT_EQ(ToInt64(c.text), c.value) << c.text;
  EXPECT_EQ(ToInt("99999999999"), std::numeric_limits<int>::max());
  EXPECT_EQ(ToInt("-99999999999"), std::numeric_limits<int>::min());
}

// Any white-space byte may lead. A blank between sign and digits, or two signs, gives 0. "0x10"
// reads only its leading 0, and leading zeros stay decimal, so 007 is 7.
TEST(Numbers, LenientReadingTakesEveryKindOfLeadingWhiteSpace) {
  const struct {
    const char* text;
    std::int64_t value;
  } cases[] = {{"\n7", 7}, {"\v7", 7}, {"\f7", 7}, {"\r7", 7}, {"- 7", 0}, {"+-7", 0}, {"0x10", 0}, {"007", 7}};
  for (const auto& c : cases) EXPECT_EQ(ToInt64(c.text), c.value) << c.text;
}

// ---- Strict reading: digits and nothing else ----

TEST(Numbers, StrictDigitsAcceptOnlyWholeDigitTextsUpToTheLimit) {
  // maxDigits limits the text length with leading zeros counted, so 000080 fails a limit of 5
  // though its value is 80. The embedded NUL shows that the whole string is checked, not just a C
  // string up to its NUL.
  const struct {
    std::string text;
    std::size_t maxDigits;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 1, 0},
      {"42", 2, 42},
      {"42", 1, std::nullopt},  // longer than the limit
      {"00080", 5, 80},         // leading zeros count as digits
      {"000080", 5, std::nullopt},
      {"", 5, std::nullopt},
      {"+1", 5, std::nullopt},  // no sign
      {"-1", 5, std::nullopt},
      {" 1", 5, std::nullopt},  // no blanks
      {"1 ", 5, std::nullopt},
      {"1a", 5, std::nullopt},
      {"\xd9\xa3", 5, std::nullopt},  // a non-ASCII digit
      {std::string("1\0", 2), 5, std::nullopt},
      {"999999999999999999", 18, 999999999999999999},
      {"9999999999999999999", 19, std::nullopt},  // more than 18 digits never fit the promise
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDigits(c.text, c.maxDigits), c.value) << c.text << " / " << c.maxDigits;
}

// The range 1 to 65535 includes both ends. "00001" passes as 1, because the range applies to the
// value, not to the text.
TEST(Numbers, StrictDigitsWithARangeRefuseValuesOutsideIt) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {{"0", std::nullopt},     {"1", 1},    {"65535", 65535}, {"65536", std::nullopt},
               {"99999", std::nullopt}, {"00001", 1}};
  for (const auto& c : cases) EXPECT_EQ(ParseDigits(c.text, 5, 1, 65535), c.value) << c.text;
}

// ---- ASCII letter case ----

TEST(NoCase, ComparesAsciiLettersWithoutCaseAndEverythingElseExactly) {
  // Equality needs equal lengths, and only A to Z fold to a to z. '@' and '`' differ by the same
  // 0x20 as a letter pair, yet they stay different. Embedded NULs are compared like any other
  // byte.
  const struct {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"On", "on", true},
      {"ANDROID", "android", true},
      {"on", "onx", false},
      {"onx", "on", false},
      {"@", "`", false},  // the bytes before 'A' and 'a' are no letters
      {"[", "{", false},
      {"\xC3\x84", "\xC3\xA4", false},  // letter case beyond ASCII is not folded
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
      {std::string("a\0b", 3), "a", false},
  };
  // Each pair is checked in both orders, so the comparison must be symmetric.
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

// A part longer than the text never matches, and the empty part both starts and ends the empty
// text.
TEST(NoCase, PrefixAndSuffix) {
  const struct {
    const char* text;
    const char* part;
    bool starts;
    bool ends;
  } cases[] = {
      {"HTTPS://x.ini", "https://", true, false},
      {"http://x.INI", ".ini", false, true},
      {"http", "http://", false, false},  // shorter than the part
      {"", "", true, true},
      {"abc", "ABC", true, true},
      {"text/Plain", "TEXT/", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartsWithNoCase(c.text, c.part), c.starts) << c.text << " / " << c.part;
    EXPECT_EQ(EndsWithNoCase(c.text, c.part), c.ends) << c.text << " / " << c.part;
  }
}

// Texts that differ only in letter case are not less than each other in either order.
TEST(NoCase, OrdersAsTheLowerCaseTextsWould) {
  const struct {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"a.dll", "B.dll", true},
      {"B.dll", "a.dll", false},
      {"EN.dll", "en.dll", false},  // equal either way
      {"en.dll", "EN.dll", false},
      {"en", "en.dll", true},   // a prefix comes first
      {"_", "a", true},         // '_' (0x5F) before 'a', though after 'A'
      {"z", "\xC3\xA4", true},  // bytes above 0x7F sort after ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(LessNoCase(c.a, c.b), c.less) << c.a << " / " << c.b;
  // Only capital ASCII letters change; digits, blanks and bytes above 0x7F are left as they are.
  EXPECT_EQ(LowerAscii(std::string("MiXeD 1\xC3\x84")), "mixed 1\xC3\x84");
}

// ---- What lies at a path ----

TEST(FileChecks, TellFilesFoldersAndAbsentPathsApart) {
  // The folder name includes the test run's random seed. Any leftover folder of that name is
  // removed first, so each case starts from known contents.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("duv_file_checks_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "folder");
  std::ofstream(root / "five.bin", std::ios::binary) << "12345";
  // Flushing the temporary stream leaves the file created but with no bytes.
  std::ofstream(root / "empty.bin", std::ios::binary).flush();
  const struct {
    std::string name;
    bool exists;
    bool folder;
    bool file;
    std::int64_t size;  // -1: not asked (a folder's size is whatever the system says)
  } cases[] = {
      {"five.bin", true, false, true, 5},
      {"empty.bin", true, false, true, 0},
      {"folder", true, true, false, -1},
      {"absent.bin", false, false, false, -1},
      {"absent/inner.bin", false, false, false, -1},
  };
  for (const auto& c : cases) {
    const std::string path = (root / c.name).string();
    EXPECT_EQ(VuzErurid::PathExists(path), c.exists) << c.name;
    EXPECT_EQ(VuzErurid::IsFolder(path), c.folder) << c.name;
    EXPECT_EQ(VuzErurid::IsFile(path), c.file) << c.name;
    // FileSize is checked for files and for absent paths, where it must be -1; a folder's size is
    // never checked.
    if (c.size >= 0 || !c.exists) {
      EXPECT_EQ(VuzErurid::FileSize(path), c.size) << c.name;
    }
  }
  // Removes the whole tree so that nothing is left in the temporary directory.
  std::filesystem::remove_all(root);
}
