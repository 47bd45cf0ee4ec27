// The rules of the about page, the tutorial and the promotion apart from their windows.
#include <gtest/gtest.h>

#include "windows/info_windows_rules.h"
#include "ui/language_ids.h"

using namespace VuzErurid::App;

TEST(AboutRules, LauncherAnswerGivesTheStateAndItsText) {
  struct Case {
    long long answer;
    int state;
    int text;
  } cases[] = {
      {1, kAboutLatest, IDS_ABOUT_LATEST},
      {2, kAboutUpdateAvailable, 0},
      {3, kAboutUpdateAvailable, 0},
      {5, kAboutCheckFailed, IDS_ABOUT_CHECK_FAILED},
      {0, kAboutCheckFailed, IDS_ABOUT_CHECK_FAILED},
      {4, kAboutCheckFailed, IDS_ABOUT_CHECK_FAILED},
      {-1, kAboutCheckFailed, IDS_ABOUT_CHECK_FAILED},
      {0x100000001LL, kAboutCheckFailed, IDS_ABOUT_CHECK_FAILED},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AboutStateForAnswer(c.answer), c.state) << c.answer;
    EXPECT_EQ(AboutStateTextId(AboutStateForAnswer(c.answer)), c.text) << c.answer;
  }
  EXPECT_EQ(AboutStateTextId(kAboutIdle), 0);
  EXPECT_EQ(AboutStateTextId(kAboutChecking), IDS_ABOUT_CHECKING);
  EXPECT_EQ(AboutStateTextId(99), 0);
}

TEST(TutorialRules, ButtonsOfEveryPage) {
  EXPECT_EQ(TutorialButtonsFor(0), (TutorialButtons{false, true, false}));
  for (int page = 1; page <= 6; ++page)
    EXPECT_EQ(TutorialButtonsFor(page), (TutorialButtons{true, true, false})) << page;
  EXPECT_EQ(TutorialButtonsFor(7), (TutorialButtons{true, false, true}));
}

TEST(TutorialRules, PagingStaysWithinTheEightPages) {
  struct Case {
    int page;
    int delta;
    int expected;
  } cases[] = {{0, 1, 1},  {6, 1, 7}, {7, 1, 7},  {7, -1, 6}, {1, -1, 0},
               {0, -1, 0}, {3, 0, 3}, {-4, 0, 0}, {12, 0, 7}, {0, 100, 7}};
  for (const auto& c : cases) EXPECT_EQ(TutorialPageAfter(c.page, c.delta), c.expected) << c.page << " " << c.delta;
}

TEST(InfoRules, OnlyWebAddressesAreOpened) {
  for (const char* address : {"https://example.org/app", "http://example.org", "HTTPS://EXAMPLE.ORG/a?b=c&d=e"}) {
    EXPECT_TRUE(IsWebAddress(address)) << address;
  }
  for (const char* other :
       {"", "https://", "example.org", "C:\\Windows\\notepad.exe", "file:///C:/x.html", "cmd /c calc",
        "https://a.b/c d", "https://a.b/\"x\"", "ftp://a.b", " https://a.b", "mailto:a@b.c", "https://a.b/\tx"}) {
    EXPECT_FALSE(IsWebAddress(other)) << other;
  }
}

TEST(InfoRules, StoreButtonsCentredAsAPair) {
  EXPECT_EQ(CentredPairLeft(600, 150, 150, 15), 142);
  EXPECT_EQ(CentredPairLeft(600, 100, 150, 15), 167);
  EXPECT_EQ(CentredPairLeft(200, 150, 150, 15), 0);
}

// Buttons without an address are left out and the row closes up: the help page's three tiles, the store
// buttons centred, the promotion strip's buttons against its right edge.
TEST(InfoRules, RowsCloseUpAroundLeftOutButtons) {
  using Lefts = std::vector<int>;
  const struct {
    int width;
    Lefts widths;
    int gap;
    Lefts centred;
  } centred[] = {
      {600, {180, 180, 180}, 10, {20, 210, 400}},  // all three tiles: where they always stood
      {600, {0, 180, 0}, 10, {-1, 210, -1}},       // the tutorial alone, in the middle
      {600, {180, 180, 0}, 10, {115, 305, -1}},
      {600, {0, 180, 180}, 10, {-1, 115, 305}},
      {600, {150, 150}, 15, {142, 307}},
      {600, {0, 150}, 15, {-1, 225}},
      {600, {0, 0}, 15, {-1, -1}},
      {200, {150, 150}, 15, {0, 165}},  // wider than the room: from the left edge
      {600, {}, 15, {}},
  };
  for (const auto& c : centred) EXPECT_EQ(CentredRowLefts(c.width, c.widths, c.gap), c.centred);
  EXPECT_EQ(RightAlignedRowLefts(600, 16, {104, 104}, 4), (Lefts{372, 480}));  // where they always stood
  EXPECT_EQ(RightAlignedRowLefts(600, 16, {0, 104}, 4), (Lefts{-1, 480}));
  EXPECT_EQ(RightAlignedRowLefts(600, 16, {104, 0}, 4), (Lefts{480, -1}));
  EXPECT_EQ(RightAlignedRowLefts(100, 16, {104, 104}, 4), (Lefts{0, 108}));
}
