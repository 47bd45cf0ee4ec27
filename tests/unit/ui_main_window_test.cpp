// The main window's arithmetic: where its strips, tabs, page area and borders go, how a tab picture and
// the status strip line up, the tray tip with the PC's name, and the hidden key chord.
#include <gtest/gtest.h>

#include <string>

#include "ui/main_window_layout.h"

using namespace VuzErurid::View;

namespace {

TEST(MainWindowLayout, FourTabsOverThePageAreaOfTheFullWindow) {
  const std::vector<PixelSize> tabs(4, PixelSize{110, 80});
  const MainWindowLayout l = LayoutMainWindow(600, 565, tabs);
  EXPECT_EQ(l.caption, (PixelRect{0, 0, 600, 30}));
  EXPECT_EQ(l.status, (PixelRect{0, 525, 600, 565}));
  ASSERT_EQ(l.tabs.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l.tabs[i], (PixelRect{110 * i, 30, 110 * i + 110, 110})) << i;
  EXPECT_EQ(l.tabRow, (PixelRect{0, 30, 600, 110}));
  // from the row's bottom to one pixel above the status strip
  EXPECT_EQ(l.pageHost, (PixelRect{0, 110, 600, 524}));
  EXPECT_EQ(l.leftBorder, (PixelRect{0, 110, 1, 565}));
  EXPECT_EQ(l.bottomBorder, (PixelRect{0, 564, 600, 565}));
  EXPECT_EQ(l.rightBorder, (PixelRect{599, 110, 600, 565}));
}

TEST(MainWindowLayout, TabsOfOtherSizesAndNoTabs) {
  // Each tab right of the previous one; the row and the page area follow the first tab's height.
  const MainWindowLayout l = LayoutMainWindow(600, 565, {{100, 60}, {120, 90}, {90, 60}});
  ASSERT_EQ(l.tabs.size(), 3u);
  EXPECT_EQ(l.tabs[1], (PixelRect{100, 30, 220, 120}));
  EXPECT_EQ(l.tabs[2], (PixelRect{220, 30, 310, 90}));
  EXPECT_EQ(l.tabRow, (PixelRect{0, 30, 600, 90}));
  EXPECT_EQ(l.pageHost.top, 90);
  EXPECT_EQ(l.pageHost.Height(), 565 - 40 - 90 - 1);

  const MainWindowLayout none = LayoutMainWindow(600, 565, {});
  EXPECT_TRUE(none.tabs.empty());
  EXPECT_EQ(none.tabRow.Height(), 0);
  EXPECT_EQ(none.pageHost.top, 30);

  // A window too small for its strips gives an empty page area, never a negative one.
  const MainWindowLayout tiny = LayoutMainWindow(50, 60, std::vector<PixelSize>(4, PixelSize{110, 80}));
  EXPECT_EQ(tiny.pageHost.Height(), 0);
  EXPECT_EQ(tiny.leftBorder.Height(), 0);
}

TEST(MainWindowLayout, TabPictureIconCentredLabelBelow) {
  const TabImageLayout l = LayoutTabImage({34, 30});
  EXPECT_EQ(l.icon, (PixelRect{38, 11, 72, 41}));
  EXPECT_EQ(l.label, (PixelRect{0, 46, 110, 80}));
  EXPECT_EQ(LayoutTabImage({35, 30}).icon.left, 37);  // (110 - 35) / 2
  EXPECT_EQ(LayoutTabImage({}).icon.Width(), 0);      // a missing icon draws nothing
}

TEST(StatusStripLayout, ConnectedAndNotConnected) {
  const PixelSize icon{20, 20}, label{50, 17}, mark{10, 20}, value{80, 17};
  const StatusStripLayout on = LayoutStatusStrip(600, 40, icon, label, mark, value, true);
  EXPECT_EQ(on.icon, (PixelRect{16, 10, 36, 30}));
  EXPECT_EQ(on.label, (PixelRect{39, 0, 89, 40}));    // 3 right of the icon, over the strip's height
  EXPECT_EQ(on.mark, (PixelRect{98, 10, 108, 30}));   // 9 further
  EXPECT_EQ(on.value, (PixelRect{114, 0, 194, 40}));  // 6 right of the mark

  const StatusStripLayout off = LayoutStatusStrip(600, 40, icon, label, mark, value, false);
  EXPECT_EQ(off.icon, on.icon);
  EXPECT_EQ(off.label, on.label);
  EXPECT_EQ(off.mark, PixelRect{});
  EXPECT_EQ(off.value, (PixelRect{98, 0, 178, 40}));

  // A name wider than the strip is cut at its right edge.
  const StatusStripLayout cut = LayoutStatusStrip(150, 40, icon, label, mark, {400, 17}, true);
  EXPECT_EQ(cut.value.right, 150);
}

TEST(TrayTip, NameLineAndLimit) {
  const std::string crlf = "\r\n";
  EXPECT_EQ(ComposeTrayTip("DuvOdedov2", "PC name", "DESK-1", 127), "DuvOdedov2" + crlf + "PC name : DESK-1");
  EXPECT_EQ(ComposeTrayTip("DuvOdedov2", "PC name", "", 127), "DuvOdedov2");  // no name: the name alone

  // Cut at 127 UTF-16 units.
  const std::string longName(200, 'x');
  const std::string tip = ComposeTrayTip("DuvOdedov2", "PC name", longName, 127);
  EXPECT_EQ(tip.size(), 127u);
  EXPECT_EQ(tip.substr(0, 22), "DuvOdedov2" + crlf + "PC name : ");

  // Korean text counts one unit per character (three UTF-8 bytes each).
  const std::string hangul = "\xEA\xB0\x80";  // U+AC00
  std::string korean;
  for (int i = 0; i < 10; ++i) korean += hangul;
  EXPECT_EQ(ComposeTrayTip(korean, "PC", "", 4), hangul + hangul + hangul + hangul);

  // A character outside the basic plane (two units) is never cut in half.
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
  EXPECT_EQ(ComposeTrayTip("ab" + emoji, "", "", 3), "ab");
  EXPECT_EQ(ComposeTrayTip("ab" + emoji, "", "", 4), "ab" + emoji);
}

TEST(StatusChord, FivePressesWhileTheLetterIsHeld) {
  const int left = StatusChord::kTriggerKeys[0];
  const int right = StatusChord::kTriggerKeys[1];
  StatusChord chord;
  // Either trigger key counts; the fifth completes the chord and starts the count again.
  EXPECT_FALSE(chord.OnKeyDown(left, true));
  EXPECT_FALSE(chord.OnKeyDown(right, true));
  EXPECT_FALSE(chord.OnKeyDown(left, true));
  EXPECT_FALSE(chord.OnKeyDown(right, true));
  EXPECT_TRUE(chord.OnKeyDown(left, true));
  EXPECT_EQ(chord.Count(), 0);

  // A trigger key without the letter leaves the count; Enter leaves it too; any other key resets it.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(chord.OnKeyDown(left, true));
  EXPECT_FALSE(chord.OnKeyDown(right, false));
  EXPECT_FALSE(chord.OnKeyDown(VuzErurid::kKeyEnter, true));
  EXPECT_EQ(chord.Count(), 3);
  EXPECT_FALSE(chord.OnKeyDown(StatusChord::kLetterKey, true));  // the letter's own key-down is another key
  EXPECT_EQ(chord.Count(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(chord.OnKeyDown(right, true));
  EXPECT_FALSE(chord.OnKeyDown('A', true));
  EXPECT_FALSE(chord.OnKeyDown(right, true));
  EXPECT_EQ(chord.Count(), 1);
}

}  // namespace
