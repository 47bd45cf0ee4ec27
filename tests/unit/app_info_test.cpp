// The rules of the about page, the tutorial and the promotion apart from their windows.
#include <gtest/gtest.h>

#include "app/info_rules.h"
#include "ui/language_ids.h"

using namespace VuzErurid::App;

// Only answers 1 to 3 yield a state other than a failed check; 0x100000001 also fails although its
// low 32 bits equal 1, so the answer is not cut to 32 bits before the test.
TEST(AboutRules, LauncherAnswerGivesTheStateAndItsText) {
  struct Case {
    long long answer;
    int state;
    int text;
  } cases[] = {
      {1, kAboutLatest, IDS_ABOUT_LATEST},         {2, kAboutUpdateAvailable, 0},
      {3, kAboutUpdateAvailable, 0},               {5, kAboutCheckFailed, IDS_ABOUT_CHECK_FAILED},
      {0, kAboutCheckFailed, IDS_ABOUT_CHECK_FAILED}, {4, kAboutCheckFailed, IDS_ABOUT_CHECK_FAILED},
      {-1, kAboutCheckFailed, IDS_ABOUT_CHECK_FAILED}, {0x100000001LL, kAboutCheckFailed, IDS_ABOUT_CHECK_FAILED},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AboutStateForAnswer(c.answer), c.state) << c.answer;
    EXPECT_EQ(AboutStateTextId(AboutStateForAnswer(c.answer)), c.text) << c.answer;
  }
  EXPECT_EQ(AboutStateTextId(kAboutIdle), 0);
  EXPECT_EQ(AboutStateTextId(kAboutChecking), IDS_ABOUT_CHECKING);
  // An unknown state such as 99 has no text, shown by 0.
  EXPECT_EQ(AboutStateTextId(99), 0);
}

TEST(TutorialRules, ButtonsOfEveryPage) {
  // The first flag is off only on page 0; the second is off and the third on only on page 7.
  EXPECT_EQ(TutorialButtonsFor(0), (TutorialButtons{false, true, false}));
  for (int page = 1; page <= 6; ++page) EXPECT_EQ(TutorialButtonsFor(page), (TutorialButtons{true, true, false})) << page;
  EXPECT_EQ(TutorialButtonsFor(7), (TutorialButtons{true, false, true}));
}

TEST(TutorialRules, PagingStaysWithinTheEightPages) {
  struct Case {
    int page;
    int delta;
    int expected;
  } cases[] = {{0, 1, 1}, {6, 1, 7}, {7, 1, 7}, {7, -1, 6}, {1, -1, 0}, {0, -1, 0},
               {3, 0, 3}, {-4, 0, 0}, {12, 0, 7}, {0, 100, 7}};
  // The result is page plus delta clamped to 0 to 7, e.g. 0 + 100 gives 7 and -4 + 0 gives 0.
  for (const auto& c : cases) EXPECT_EQ(TutorialPageAfter(c.page, c.delta), c.expected) << c.page << " " << c.delta;
}

TEST(InfoRules, OnlyWebAddressesAreOpened) {
  for (const char* address : {"https://example.org/app", "http://example.org", "HTTPS://EXAMPLE.ORG/a?b=c&d=e"}) {
    EXPECT_TRUE(IsWebAddress(address)) << address;
  }
  // Rejected: other schemes, no scheme, no host, a leading space, and a space, quote or tab
  // anywhere inside.
  for (const char* other : {"", "https://", "example.org", "C:\\Windows\\notepad.exe", "file:///C:/x.html",
                            "cmd /c calc", "https://a.b/c d", "https://a.b/\"x\"", "ftp://a.b", " https://a.b",
                            "mailto:a@b.c", "https://a.b/\tx"}) {
    EXPECT_FALSE(IsWebAddress(other)) << other;
  }
}

TEST(InfoRules, StoreButtonsCentredAsAPair) {
  // The pair with its gap is 150 + 15 + 150 = 315 wide, so the left edge is (600 - 315) / 2 = 142
  // in integer division; 100 + 15 + 150 = 265 gives 167, and a pair wider than 200 gives 0.
  EXPECT_EQ(CentredPairLeft(600, 150, 150, 15), 142);
  EXPECT_EQ(CentredPairLeft(600, 100, 150, 15), 167);
  EXPECT_EQ(CentredPairLeft(200, 150, 150, 15), 0);
}
