// The window framework's portable rules: headline markup, colours, the point-to-pixel rule, the font
// cache key and face choice, and the handle caches.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ui/language_ids.h"
#include "ui/markup.h"
#include "ui/palette.h"
#include "ui/ui_cache.h"
#include "ui/ui_metrics.h"

using namespace VuzErurid::View;

namespace VuzErurid::View {
// gtest finds this overload by argument lookup in the item's namespace and uses it in failure
// messages, printing the colour as six hex digits of its stored BGR value beside the run's text.
void PrintTo(const CUtilize::_ColorFormItem& item, std::ostream* out) {
  char colour[16];
  // Sixteen bytes hold the eight hex digits of any unsigned 32-bit value plus the terminator.
  std::snprintf(colour, sizeof colour, "%06x", static_cast<unsigned>(item.color));
  *out << "{0x" << colour << " BGR, \"" << item.text << "\"}";
}
}  // namespace VuzErurid::View

namespace {

using Item = CUtilize::_ColorFormItem;
using Lines = std::vector<CUtilize::ColorFormLine>;

// Black is what ParseColor gives for any colour text it rejects, so the edge cases compare against
// it.
constexpr ColorRef kBlack = 0;
constexpr ColorRef kRed = MakeRgb(0xff, 0, 0);
constexpr ColorRef kGrey = MakeRgb(102, 102, 102);

// Seeds the output with a stale run, so every case also checks that parsing replaces the caller's
// lines instead of appending to them.
Lines Parse(const std::string& markup, bool expected) {
  Lines lines{{{kRed, "left over"}}};  // the result replaces whatever the caller held
  EXPECT_EQ(ParseColorForm(markup, lines), expected) << markup;
  return lines;
}

}  // namespace

// "0x123456" is read as red 0x12, green 0x34 and blue 0x56, as RedOf and BlueOf confirm.
TEST(ParseColor, ReadsRedGreenBlueInThatOrder) {
  EXPECT_EQ(ParseColor("0x123456"), MakeRgb(0x12, 0x34, 0x56));
  EXPECT_EQ(ParseColor("0xff7701"), UiPalette::accent);
  EXPECT_EQ(ParseColor("0xFF7701"), UiPalette::accent) << "hex digits in either case";
  EXPECT_EQ(RedOf(ParseColor("0x123456")), 0x12);
  EXPECT_EQ(BlueOf(ParseColor("0x123456")), 0x56);
}

// The list covers wrong lengths, a missing or uppercase "0X" prefix, non-hex digits, a sign, a
// blank and a leading '#'. Only a lowercase "0x" prefix is accepted, while the digits themselves
// may be in either case.
TEST(ParseColor, AnythingButEightCharactersStartingZeroXIsBlack) {
  for (const char* text : {"0x12345", "0x1234567", "123456", "x1234567", "0X123456", "1x123456", "0x12345g", "0x-12345",
                           "", "0x", "#ff7701", "0xff 701"}) {
    EXPECT_EQ(ParseColor(text), kBlack) << '"' << text << '"';
  }
}

// DefaultMarkupPrefix opens a run in the secondary grey, so a plain language string can be wrapped
// and still have coloured words inside it.
TEST(ParseColor, DefaultMarkupColourIsTheSecondaryGrey) {
  EXPECT_EQ(DefaultMarkupColor(), "0x666666");
  EXPECT_EQ(ParseColor(DefaultMarkupColor()), UiPalette::secondaryText);
  EXPECT_EQ(DefaultMarkupPrefix(), "<text color='0x666666'>");
}

// The bare <text> after <ln> has no colour attribute and keeps the red of the run before it.
TEST(ParseColorForm, ColouredRunLineBreakAndUncolouredRunMakeTwoLinesInTheFirstColour) {
  const Lines lines = Parse("<text color='0xff0000'>Enter the key<ln><text>on your phone", true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (CUtilize::ColorFormLine{{kRed, "Enter the key"}}));
  EXPECT_EQ(lines[1], (CUtilize::ColorFormLine{{kRed, "on your phone"}})) << "colour carried over";
}

// The words after the accent run go back to grey only because an explicit grey tag is given.
TEST(ParseColorForm, HeadlineBuiltFromALanguageStringColoursWordsInside) {
  const Lines lines =
      Parse(DefaultMarkupPrefix() + "Type the <text color='0xff7701'>4 digits<text color='0x666666'> below", true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            (CUtilize::ColorFormLine{{kGrey, "Type the "}, {UiPalette::accent, "4 digits"}, {kGrey, " below"}}));
}

// The flag is ParseColorForm's result: it is false when no run with text was found, and in that
// case the stale seeded line is gone too.
TEST(ParseColorForm, EdgeCases) {
  struct Case {
    const char* markup;
    bool any;
    Lines lines;
  };
  // In these cases, a bare <text> at the start gives black, and a rejected colour sets black,
  // which later bare tags keep. Unknown tags such as <b> are skipped without ending the run.
  // Double quotes are not read as quotes, while unquoted values are accepted. Tag and attribute
  // names must match exactly, and "ln" followed by a blank before "/" still breaks the line.
  const Case cases[] = {
      {"", false, {}},
      {"<ln><ln><ln>", false, {}},
      {"plain text without tags", false, {}},
      {"<text color='0xff0000'><ln>", false, {}},  // a run without text is dropped
      {"<text>black", true, {{{kBlack, "black"}}}},
      {"before<text>in</text>after", true, {{{kBlack, "in"}}}},  // text outside a text tag is ignored
      {"<text color='0xff0000'>a<b>bold?</b><text>c", true, {{{kRed, "a"}, {kRed, "c"}}}},
      {"<text>a<ln><ln><ln><text>b<ln>", true, {{{kBlack, "a"}}, {{kBlack, "b"}}}},  // no empty lines
      {"<text color='0x12345'>seven", true, {{{kBlack, "seven"}}}},
      {"<text color='0x1234567'>nine", true, {{{kBlack, "nine"}}}},
      {"<text color='123456'>no prefix", true, {{{kBlack, "no prefix"}}}},
      {"<text color=0xff0000>unquoted", true, {{{kRed, "unquoted"}}}},
      {"<text color=\"0xff0000\">double quotes", true, {{{kBlack, "double quotes"}}}},
      {"<text  size=3   color='0xff0000' >spaces", true, {{{kRed, "spaces"}}}},
      {"<text colour='0xff0000'>other word", true, {{{kBlack, "other word"}}}},
      {"<text color='0xff0000'>red<text color='bad'>black<text>still black",
       true,
       {{{kRed, "red"}, {kBlack, "black"}, {kBlack, "still black"}}}},
      {"<text> keep  spaces > and &amp; ", true, {{{kBlack, " keep  spaces > and &amp; "}}}},
      {"<text>ok<text color='0xff0000'", true, {{{kBlack, "ok"}}}},             // an unfinished tag ends the text
      {"<TEXT>upper<Ln><text>x", true, {{{kBlack, "x"}}}},                      // tag names as written
      {"<ln/><text>a<ln /><text>b", true, {{{kBlack, "a"}}, {{kBlack, "b"}}}},  // "ln/" is no "ln"; "ln /" is
      {"<>< ><text>\xEC\x9D\xB4\xEB\xA6\x84", true, {{{kBlack, "\xEC\x9D\xB4\xEB\xA6\x84"}}}},
  };
  // Each case is reported with its markup, so a failure shows the input that caused it.
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.markup, c.any), c.lines) << c.markup;
  }
}

TEST(PlaceColorForm, CentresEachLineInTheWidestAndStacksThemAtTheTallest) {
  // line 0: runs 30 + 20 = 50 wide, 16 tall; line 1: one run 80 wide, 20 tall
  const ColorFormPlacement placement = PlaceColorForm({{50, 16}, {80, 20}}, {{30, 20}, {80}});
  EXPECT_EQ(placement.width, 80);
  EXPECT_EQ(placement.height, 40);
  ASSERT_EQ(placement.runs.size(), 3u);
  EXPECT_EQ(placement.runs[0].x, 15);
  EXPECT_EQ(placement.runs[0].y, 0);
  EXPECT_EQ(placement.runs[1].x, 45);
  EXPECT_EQ(placement.runs[1].index, 1u);
  EXPECT_EQ(placement.runs[2].x, 0);
  EXPECT_EQ(placement.runs[2].y, 20);
  EXPECT_EQ(placement.runs[2].line, 1u);
  // With no lines, nothing is placed and the size is zero.
  const ColorFormPlacement none = PlaceColorForm({}, {});
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);
  EXPECT_TRUE(none.runs.empty());
}

// Pixels are points × 96 / 72, rounded; on legacy systems 3 points come off first. So 24 legacy
// points give 21 × 96 / 72 = 28, and 2 legacy points give -1 × 96 / 72 = -1.33, which rounds to
// -1.
TEST(PointToPixel, NinetySixDotsPerInchAndThreePointsLessOnLegacySystems) {
  struct Case {
    int points;
    bool legacy;
    int pixels;
  };
  const Case cases[] = {
      {24, true, 28},  // MulDiv(21, 96, 72)
      {24, false, 32}, {16, false, 21}, {16, true, 17}, {13, false, 17}, {12, false, 16}, {20, false, 27},
      {10, false, 13}, {18, false, 24}, {0, false, 0},  {2, true, -1},   {3, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PointToPixelFor(c.points, c.legacy), c.pixels) << c.points << (c.legacy ? " pt legacy" : " pt");
  }
}

// The product is taken in 64 bits, so 0x7fffffff squared over 0x7fffffff returns exactly. Halves
// round away from zero: 5 × 3 / -2 = -7.5 gives -8. A zero divisor, or a result beyond int,
// returns -1.
TEST(PortableMulDiv, RoundsHalvesAwayFromZeroAndFailsAsMulDivDoes) {
  EXPECT_EQ(PortableMulDiv(1, 1, 2), 1);
  EXPECT_EQ(PortableMulDiv(-1, 1, 2), -1);
  EXPECT_EQ(PortableMulDiv(1, 1, 3), 0);
  EXPECT_EQ(PortableMulDiv(5, 3, -2), -8);
  EXPECT_EQ(PortableMulDiv(-5, -3, -2), -8);
  EXPECT_EQ(PortableMulDiv(7, 1, 0), -1);
  EXPECT_EQ(PortableMulDiv(0x7fffffff, 0x7fffffff, 0x7fffffff), 0x7fffffff);  // 64-bit product
  EXPECT_EQ(PortableMulDiv(0x7fffffff, 2, 1), -1);                            // does not fit
}

// The b/n suffix ends the key, so height 1 bold ("1b") never collides with height 11 normal
// ("11n").
TEST(FontCacheKey, HeightThenBoldOrNormal) {
  EXPECT_EQ(FontCacheKey(21, true), "21b");
  EXPECT_EQ(FontCacheKey(21, false), "21n");
  EXPECT_EQ(FontCacheKey(-13, false), "-13n");
  EXPECT_NE(FontCacheKey(1, true), FontCacheKey(11, false));
}

// Legacy systems take the legacy face. Otherwise the library face is used, unless the version is
// above 9, that face is not installed, and a fallback string exists whose face is installed. The
// load lambda returns nothing usable for an id missing from the map, which is how the last case
// removes the fallback.
TEST(ChooseUiFontFace, LibraryFaceThenFallbackOnNewerSystems) {
  std::map<int, std::string> strings{
      {IDS_FONT_FACE, "Segoe UI"}, {IDS_FONT_FACE_LEGACY, "Tahoma"}, {IDS_FONT_FACE_FALLBACK, "Arial"}};
  std::vector<std::string> installed;
  const auto load = [&](int id) { return strings.count(id) ? strings[id] : std::string(); };
  const auto has = [&](const std::string& face) {
    for (const auto& f : installed) {
      if (f == face) return true;
    }
    return false;
  };
  installed = {"Segoe UI", "Tahoma", "Arial"};
  EXPECT_EQ(ChooseUiFontFace(false, 10, load, has), "Segoe UI");
  EXPECT_EQ(ChooseUiFontFace(true, 5, load, has), "Tahoma");
  installed = {"Arial"};
  EXPECT_EQ(ChooseUiFontFace(false, 10, load, has), "Arial") << "missing face on a system above version 9";
  EXPECT_EQ(ChooseUiFontFace(false, 9, load, has), "Segoe UI") << "no fallback up to version 9";
  installed = {};
  EXPECT_EQ(ChooseUiFontFace(false, 10, load, has), "Segoe UI") << "fallback not installed either";
  installed = {"Arial"};
  strings.erase(IDS_FONT_FACE_FALLBACK);
  EXPECT_EQ(ChooseUiFontFace(false, 10, load, has), "Segoe UI") << "no fallback string";
}

// Decimal text from 0 to 255 is used as given; empty, non-numeric or out-of-range text gives 1,
// the default charset.
TEST(UiFontCharset, LibraryNumberOrDefaultCharset) {
  EXPECT_EQ(UiFontCharset("129"), 129);
  EXPECT_EQ(UiFontCharset("0"), 0);
  EXPECT_EQ(UiFontCharset(""), 1);
  EXPECT_EQ(UiFontCharset("abc"), 1);
  EXPECT_EQ(UiFontCharset("256"), 1);
}

// Get runs the maker only on a key's first request and returns the stored handle afterwards. Clear
// passes each handle to the release function and empties the cache. So made reaches 3: "21n", then
// "21b", then "21n" again after the clear.
TEST(HandleCache, MakesOncePerKeyAndReleasesEverythingOnClear) {
  std::vector<int> released;
  int made = 0;
  HandleCache<std::string, int*> cache([&](int* handle) { released.push_back(*handle); }, false);
  int a = 1;
  int b = 2;
  int* first = cache.Get("21n", [&] {
    ++made;
    return &a;
  });
  int* again = cache.Get("21n", [&] {
    ++made;
    return &b;
  });
  EXPECT_EQ(first, &a);
  EXPECT_EQ(again, &a) << "the same object for the same key";
  EXPECT_EQ(made, 1);
  EXPECT_EQ(cache.Get("21b",
                      [&] {
                        ++made;
                        return &b;
                      }),
            &b);
  cache.Clear();
  EXPECT_EQ(released.size(), 2u);
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(cache.Get("21n",
                      [&] {
                        ++made;
                        return &b;
                      }),
            &b)
      << "made anew after a clear";
  EXPECT_EQ(made, 3);
}

// When the second constructor argument is true, a null result is stored, so the maker runs once
// per key. When it is false, nulls are not kept, so Size stays 0 and every Get tries again. The
// release function is never given a stored null, which is why clearing the images cache does not
// fail.
TEST(HandleCache, MissesAreKeptOnlyWhenAsked) {
  int made = 0;
  HandleCache<int, int*> images([](int*) { FAIL() << "nothing to release"; }, true);
  EXPECT_EQ(images.Get(999,
                       [&]() -> int* {
                         ++made;
                         return nullptr;
                       }),
            nullptr);
  EXPECT_EQ(images.Get(999,
                       [&]() -> int* {
                         ++made;
                         return nullptr;
                       }),
            nullptr);
  EXPECT_EQ(made, 1) << "a missing picture is looked up once";
  images.Clear();

  HandleCache<int, int*> fonts([](int*) {}, false);
  EXPECT_EQ(fonts.Get(1,
                      [&]() -> int* {
                        ++made;
                        return nullptr;
                      }),
            nullptr);
  EXPECT_EQ(fonts.Get(1,
                      [&]() -> int* {
                        ++made;
                        return nullptr;
                      }),
            nullptr);
  EXPECT_EQ(made, 3) << "a failed font is tried again";
  EXPECT_EQ(fonts.Size(), 0u);
}
