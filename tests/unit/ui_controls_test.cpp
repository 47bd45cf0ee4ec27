// The skinned controls' arithmetic: state pictures with fall-backs, page-dot hits, check box and radio
// group sizes, arrow-key moves and the centred edit line.
#include <gtest/gtest.h>

#include "ui/control_layout.h"

using namespace VuzErurid::View;

namespace {

struct FaceCase {
  bool disabled, pushed, over;
  bool available[4];
  int button;
  int combo;
};

TEST(SkinControlFaces, StateChoiceAndFallBacks) {
  const FaceCase cases[] = {
      // every picture there: state order normal, down/hover, over/pressed, disabled
      {false, false, false, {true, true, true, true}, 0, 0},
      {false, true, false, {true, true, true, true}, 1, 2},
      {false, false, true, {true, true, true, true}, 2, 1},
      {false, true, true, {true, true, true, true}, 1, 2},  // pushed wins over hover
      {true, true, true, {true, true, true, true}, 3, 3},   // disabled wins
      // a missing picture gives way to normal
      {true, false, false, {true, true, true, false}, 0, 0},
      {false, true, false, {true, false, true, true}, 0, 2},
      {false, false, true, {true, true, false, true}, 0, 1},
      // without normal: any other one there
      {false, false, false, {false, false, true, false}, 2, 2},
      // nothing: the button's face colour
      {false, false, true, {false, false, false, false}, -1, -1},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.disabled << c.pushed << c.over << " " << c.available[0] << c.available[1]
                                    << c.available[2] << c.available[3]);
    EXPECT_EQ(ChooseButtonFace(c.disabled, c.pushed, c.over, c.available), c.button);
    EXPECT_EQ(ChooseComboFace(c.disabled, c.pushed, c.over, c.available), c.combo);
  }
}

TEST(PageControlHit, ClickPositions) {
  struct Case {
    int x, width, count, page;
  };
  const Case cases[] = {
      {40, 128, 8, 2},  // 16 pixels a page
      {0, 128, 8, 0},   {-5, 128, 8, 0},  {15, 128, 8, 0},
      {16, 128, 8, 1},  {127, 128, 8, 7}, {128, 128, 8, 8},  // past the last dot: reported, the control keeps its page
      {50, 100, 3, 1},                                       // 33 pixels a page
      {10, 100, 0, -1},                                      // no pages
      {3, 5, 8, -1},                                         // narrower than one pixel a page: no division by zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageIndexAt(c.x, c.width, c.count), c.page) << c.x << " in " << c.width << " / " << c.count;
  }
}

TEST(CheckBoxSize, ImageGapAndLabel) {
  EXPECT_EQ(CheckBoxContentSize({16, 16}, {40, 20}, true, 6).width, 62);
  EXPECT_EQ(CheckBoxContentSize({16, 16}, {40, 20}, true, 6).height, 20);
  EXPECT_EQ(CheckBoxContentSize({16, 16}, {40, 12}, true, 6).height, 16);
  const PixelSize bare = CheckBoxContentSize({16, 16}, {40, 20}, false, 6);
  EXPECT_EQ(bare.width, 16);
  EXPECT_EQ(bare.height, 16);
  const PixelSize none = CheckBoxContentSize({0, 0}, {40, 20}, true, 6);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);
}

TEST(RadioGroupLayout, CaptionThenItemsSideBySide) {
  const RadioLayout layout = LayoutRadioGroup({50, 18}, 0, {{30, 16}, {40, 20}, {25, 16}}, 10);
  EXPECT_EQ(layout.caption, (PixelRect{0, 1, 50, 19}));
  ASSERT_EQ(layout.items.size(), 3u);
  EXPECT_EQ(layout.items[0], (PixelRect{60, 2, 90, 18}));
  EXPECT_EQ(layout.items[1], (PixelRect{100, 0, 140, 20}));
  EXPECT_EQ(layout.items[2], (PixelRect{150, 2, 175, 18}));
  EXPECT_EQ(layout.size.width, 175);
  EXPECT_EQ(layout.size.height, 20);

  // a fixed caption width; no caption: the first item at the left edge
  EXPECT_EQ(LayoutRadioGroup({50, 18}, 120, {{30, 16}}, 10).items[0].left, 130);
  const RadioLayout bare = LayoutRadioGroup({0, 0}, 0, {{30, 16}, {30, 16}}, 10);
  EXPECT_EQ(bare.items[0].left, 0);
  EXPECT_EQ(bare.items[1].left, 40);
  EXPECT_EQ(bare.size.width, 70);
  EXPECT_TRUE(LayoutRadioGroup({0, 0}, 0, {}, 10).items.empty());
}

TEST(RadioGroupKeys, ArrowsWrap) {
  EXPECT_EQ(NextRadioIndex(0, 3, true), 1);
  EXPECT_EQ(NextRadioIndex(2, 3, true), 0);
  EXPECT_EQ(NextRadioIndex(0, 3, false), 2);
  EXPECT_EQ(NextRadioIndex(-1, 3, false), 0);
  EXPECT_EQ(NextRadioIndex(5, 3, true), 0);
  EXPECT_EQ(NextRadioIndex(-1, 0, true), -1);
}

TEST(CenteredEdit, LineInTheMiddle) {
  // 30 high, line 16: 1 + (28 - 16) / 2 = 7 pixels above
  EXPECT_EQ(CenteredEditClient({100, 50, 300, 80}, 16, true), (PixelRect{101, 57, 299, 73}));
  EXPECT_EQ(CenteredEditClient({100, 50, 300, 80}, 16, false), (PixelRect{100, 57, 300, 73}));
  // a line taller than the window: what fits, one pixel in
  EXPECT_EQ(CenteredEditClient({0, 0, 100, 12}, 16, true), (PixelRect{1, 1, 99, 11}));
  EXPECT_EQ(CenteredEditClient({0, 0, 100, 1}, 16, true).Height(), 0);
}

}  // namespace
