// The display scale: lengths and font sizes of the 100 % layout at a monitor's dpi, the choice of the
// rendered pictures for a dpi (dpi -> scale -> picture), and the main window's arithmetic at 150 % and
// 200 %.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/main_window_layout.h"
#include "ui/skin_pictures.h"
#include "ui/ui_metrics.h"

using namespace VuzErurid::View;

namespace {

TEST(UiScale, LengthsAtTheCommonScales) {
  struct Case {
    int dpi;
    int length;
    int pixels;
  };
  const Case cases[] = {
      {96, 565, 565}, {96, 1, 1},       {96, 0, 0},      {96, -7, -7},
      {120, 1, 1},    {120, 2, 3},      {120, 30, 38},   {120, 565, 706},  // 1.25, 2.5, 37.5, 706.25
      {144, 1, 2},    {144, 30, 45},    {144, 565, 848}, {144, -3, -5},    // 1.5 and -4.5: halves away from 0
      {168, 1, 2},    {168, 90, 158},   {168, 94, 165},                    // 1.75, 157.5, 164.5
      {192, 1, 2},    {192, 600, 1200}, {240, 11, 28},   {288, 16, 48},
      {110, 90, 103}, {110, 94, 108},   {72, 90, 68},  // custom scales
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UiScale(c.dpi).Px(c.length), c.pixels) << c.length << " at " << c.dpi << " dpi";
  }
}

TEST(UiScale, NoDpiIsTheBaseScale) {
  EXPECT_EQ(UiScale().Dpi(), 96);
  EXPECT_TRUE(UiScale().IsBase());
  EXPECT_EQ(UiScale(0).Dpi(), 96);
  EXPECT_EQ(UiScale(-144).Dpi(), 96);
  EXPECT_FALSE(UiScale(144).IsBase());
  EXPECT_EQ(UiScale(144), UiScale(144));
  EXPECT_NE(UiScale(144), UiScale(120));
}

TEST(UiScale, RectanglesScaleByTheirEdgesSoThatNeighboursStillTouch) {
  // Two tabs side by side at 125 %: each edge alone, so the first one's right is the second one's left,
  // even where the widths round differently.
  const UiScale scale(120);
  const PixelRect first = scale.Px(PixelRect{0, 30, 110, 110});
  const PixelRect second = scale.Px(PixelRect{110, 30, 220, 110});
  EXPECT_EQ(first, (PixelRect{0, 38, 138, 138}));  // 137.5 -> 138
  EXPECT_EQ(second, (PixelRect{138, 38, 275, 138}));
  EXPECT_EQ(first.right, second.left);
  EXPECT_EQ(first.Width() + second.Width(), scale.Px(220));
  EXPECT_EQ(scale.Px(PixelSize{90, 94}).width, 113);
  EXPECT_EQ(scale.Px(PixelSize{90, 94}).height, 118);
}

TEST(UiScale, FontSizesArePointsAtTheMonitorsDpi) {
  struct Case {
    int points;
    bool legacy;
    int dpi;
    int pixels;
  };
  const Case cases[] = {
      {12, false, 96, 16},  {12, false, 120, 20}, {12, false, 144, 24}, {12, false, 192, 32},
      {13, false, 96, 17},  {13, false, 120, 22}, {13, false, 144, 26}, {13, false, 168, 30},  // 21.7, 30.3
      {16, true, 96, 17},   {16, true, 144, 26},                                               // 13 pt on legacy
      {24, false, 288, 96},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UiScale(c.dpi).FontPixels(c.points, c.legacy), c.pixels) << c.points << " pt at " << c.dpi;
    EXPECT_EQ(PointToPixelFor(c.points, c.legacy, c.dpi), c.pixels);
  }
  // At 96 dpi the rule is the one the windows always had.
  EXPECT_EQ(UiScale().FontPixels(16, false), PointToPixelFor(16, false));
}

TEST(PictureChoice, DpiToScaleToPicture) {
  // The key tile "0" is 90 x 94 at 100 %. For each dpi: the rendered scale drawn from, its resource type,
  // the size the build renders at that scale, and the size the window draws (the picture is resized to
  // it when the two differ).
  struct Case {
    int dpi;
    int percent;
    const char* type;
    PixelSize rendered;
    PixelSize drawn;
  };
  const Case cases[] = {
      {96, 100, "PNG", {90, 94}, {90, 94}},
      {120, 125, "PNG125", {113, 118}, {113, 118}},
      {144, 150, "PNG150", {135, 141}, {135, 141}},
      {168, 175, "PNG175", {158, 165}, {158, 165}},
      {192, 200, "PNG200", {180, 188}, {180, 188}},
      {240, 250, "PNG250", {225, 235}, {225, 235}},
      {288, 300, "PNG300", {270, 282}, {270, 282}},
      // between the rendered scales: the next larger picture, shrunk
      {110, 125, "PNG125", {113, 118}, {103, 108}},
      {216, 250, "PNG250", {225, 235}, {203, 212}},  // 225 %
      // above the largest: the largest, enlarged; below 100 %: the 100 % picture, shrunk
      {384, 300, "PNG300", {270, 282}, {360, 376}},
      {72, 100, "PNG", {90, 94}, {68, 71}},
  };
  const SkinPicture* tile = FindSkinPicture(IDP_SKIN_KEY_0);
  ASSERT_NE(tile, nullptr);
  const PixelSize base{tile->width, tile->height};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi");
    const int percent = PictureScaleFor(c.dpi);
    EXPECT_EQ(percent, c.percent);
    EXPECT_EQ(PictureResourceType(percent), c.type);
    const PixelSize rendered = PictureSizeAt(base, percent);
    EXPECT_EQ(rendered.width, c.rendered.width);
    EXPECT_EQ(rendered.height, c.rendered.height);
    const PixelSize drawn = UiScale(c.dpi).Px(base);
    EXPECT_EQ(drawn.width, c.drawn.width);
    EXPECT_EQ(drawn.height, c.drawn.height);
    // pixel for pixel exactly at a scale's own dpi
    EXPECT_EQ(DpiOfPictureScale(percent) == c.dpi, rendered.width == drawn.width && rendered.height == drawn.height);
  }
}

TEST(PictureChoice, TheRenderedScalesAscendFrom100AndEachHasItsOwnDpi) {
  const auto scales = PictureScales();
  ASSERT_FALSE(scales.empty());
  EXPECT_EQ(scales.front(), 100);
  for (std::size_t i = 1; i < scales.size(); ++i) EXPECT_GT(scales[i], scales[i - 1]);
  for (const int percent : scales) {
    EXPECT_EQ(PictureScaleFor(DpiOfPictureScale(percent)), percent) << percent;
    // a dpi just above a scale's own takes the next one
    if (percent != scales.back()) {
      EXPECT_GT(PictureScaleFor(DpiOfPictureScale(percent) + 1), percent);
    }
  }
  // the scales the system offers, and 250 and 300 beside them
  for (const int offered : {100, 125, 150, 175, 200}) {
    EXPECT_EQ(PictureScaleFor(DpiOfPictureScale(offered)), offered);
  }
  // every picture of the table renders at each scale to what a window of that scale's dpi draws
  for (const SkinPicture& picture : SkinPictureTable()) {
    for (const int percent : scales) {
      const PixelSize rendered = PictureSizeAt({picture.width, picture.height}, percent);
      const PixelSize drawn = UiScale(DpiOfPictureScale(percent)).Px(PixelSize{picture.width, picture.height});
      EXPECT_EQ(rendered.width, drawn.width) << picture.name << " at " << percent;
      EXPECT_EQ(rendered.height, drawn.height) << picture.name << " at " << percent;
    }
  }
}

TEST(MainWindowLayout, At150And200PercentEveryLengthScales) {
  // 150 %: the window 900 x 848, tabs of 165 x 120
  const UiScale scale(144);
  const MainWindowLayout l = LayoutMainWindow(900, 848, std::vector<PixelSize>(4, PixelSize{165, 120}), scale);
  EXPECT_EQ(l.caption, (PixelRect{0, 0, 900, 45}));
  EXPECT_EQ(l.status, (PixelRect{0, 788, 900, 848}));
  ASSERT_EQ(l.tabs.size(), 4u);
  EXPECT_EQ(l.tabs[3], (PixelRect{495, 45, 660, 165}));
  EXPECT_EQ(l.pageHost, (PixelRect{0, 165, 900, 786}));  // two pixels of border above the status strip
  EXPECT_EQ(l.leftBorder, (PixelRect{0, 165, 2, 848}));
  EXPECT_EQ(l.bottomBorder, (PixelRect{0, 846, 900, 848}));
  EXPECT_EQ(l.rightBorder, (PixelRect{898, 165, 900, 848}));

  const TabImageLayout tab = LayoutTabImage({68, 60}, UiScale(192));
  EXPECT_EQ(tab.size.width, 220);
  EXPECT_EQ(tab.size.height, 160);
  EXPECT_EQ(tab.icon, (PixelRect{76, 22, 144, 82}));
  EXPECT_EQ(tab.label, (PixelRect{0, 92, 220, 160}));
  // and at 100 % what it always was
  EXPECT_EQ(LayoutTabImage({34, 30}).size.width, 110);

  const StatusStripLayout strip =
      LayoutStatusStrip(1200, 80, {40, 40}, {100, 34}, {20, 40}, {160, 34}, true, UiScale(192));
  EXPECT_EQ(strip.icon, (PixelRect{32, 20, 72, 60}));
  EXPECT_EQ(strip.label, (PixelRect{78, 0, 178, 80}));
  EXPECT_EQ(strip.mark, (PixelRect{196, 20, 216, 60}));
  EXPECT_EQ(strip.value, (PixelRect{228, 0, 388, 80}));
}

}  // namespace
