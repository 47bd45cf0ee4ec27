/*
 * Checks BreakAtBlanks against a measure of ten pixels per character, so each width is simply ten
 * times the characters a line can hold. HasHangul is checked against a few code points from
 * several scripts. Each table row pairs a text and a width with the lines expected, and the row's
 * name is printed when that row fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/line_break.h"

namespace VuzErurid::View {
namespace {

// Every character 10 pixels wide.
int Measure(const std::wstring& piece) { return static_cast<int>(piece.size()) * 10; }

// One row of the table; width 0 means no width limit, so only the text's own line ends split it.
struct BreakCase {
  const char* name;
  std::wstring text;
  int width;
  std::vector<std::wstring> lines;
};

// For example, "one short" gives width 80, which holds eight characters; "abcd efgh" is nine, so
// it breaks at the blank, while width 90 keeps it whole.
TEST(LineBreak, BreaksAtBlanksOnlyWhereTheLineIsFull) {
  const BreakCase cases[] = {
      {"fits", L"\uD734\uB300\uD3F0 \uC571", 100, {L"\uD734\uB300\uD3F0 \uC571"}},
      // "이 PC를 자동으로": the word "PC를" stays whole on the next line
      {"word kept whole",
       L"\uC774 PC\uB97C \uC790\uB3D9\uC73C\uB85C",
       40,
       {L"\uC774", L"PC\uB97C", L"\uC790\uB3D9\uC73C\uB85C"}},
      {"exactly full", L"abcd efgh", 90, {L"abcd efgh"}},
      {"one short", L"abcd efgh", 80, {L"abcd", L"efgh"}},
      {"own line ends kept", L"ab\r\ncd ef\ngh", 100, {L"ab", L"cd ef", L"gh"}},
      {"too long a word is cut", L"ab cdefghij kl", 40, {L"ab", L"cdef", L"ghij", L"kl"}},
      {"its rest takes the next word", L"abcdef g", 40, {L"abcd", L"ef g"}},
      {"no width: line ends only", L"ab cd\nef", 0, {L"ab cd", L"ef"}},
      {"narrower than one character", L"abc", 5, {L"a", L"b", L"c"}},
      {"empty", L"", 100, {L""}},
  };
  // Every row runs even after a failure, and the row's name shows which one it was.
  for (const BreakCase& c : cases) {
    EXPECT_EQ(BreakAtBlanks(c.text, c.width, Measure), c.lines) << c.name;
  }
}

TEST(LineBreak, HangulIsRecognisedAndOtherScriptsAreNot) {
  EXPECT_TRUE(HasHangul(L"PC\uB97C"));  // syllable
  EXPECT_TRUE(HasHangul(L"\u3131"));    // compatibility jamo
  EXPECT_TRUE(HasHangul(L"\u1100"));    // jamo
  EXPECT_FALSE(HasHangul(L"Start with Windows"));
  EXPECT_FALSE(HasHangul(L"\u00E9t\u00E9 \u65E5\u672C"));  // accents, kanji
}

}  // namespace
}  // namespace VuzErurid::View
