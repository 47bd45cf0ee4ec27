/*
 * Turns a client size, measured tab sizes and a scale into rectangles for the main window, a tab
 * picture and the status strip. It also cuts the tray tip to a UTF-16 length and counts the hidden
 * status key chord. The layout functions are plain arithmetic with no window calls, and
 * StatusChord holds the only state, a press count.
 */
#include "ui/main_window_layout.h"

#include "base/text.h"

namespace VuzErurid::View {
namespace {

// Converts an origin and a size into edges: At(10, 30, 110, 80) gives left 10, top 30, right 120,
// bottom 110.
PixelRect At(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }

}  // namespace

MainWindowLayout LayoutMainWindow(int width, int height, const std::vector<PixelSize>& tabSizes, const UiScale& scale) {
  const int captionHeight = scale.Px(kCaptionStripHeight);
  const int statusHeight = scale.Px(kStatusStripHeight);
  const int border = scale.Px(1);
  MainWindowLayout layout;
  layout.caption = At(0, 0, width, captionHeight);
  layout.status = At(0, height - statusHeight, width, statusHeight);
  int x = 0;
  for (const PixelSize& size : tabSizes) {
    layout.tabs.push_back(At(x, captionHeight, size.width, size.height));
    x += size.width;
  }
  // Only the first tab's height sets the row's height; with no tabs the row is empty and the page
  // starts right under the caption.
  const int tabHeight = tabSizes.empty() ? 0 : tabSizes.front().height;
  layout.tabRow = At(0, captionHeight, width, tabHeight);
  const int top = layout.tabRow.bottom;
  // At 100 % on 600 x 565 with 80-high tabs, top is 110 and the page height is 565 - 40 - 110 - 1
  // = 414; a window too short for this gives 0.
  int pageHeight = height - statusHeight - top - border;
  if (pageHeight < 0) pageHeight = 0;
  layout.pageHost = At(0, top, width, pageHeight);
  // The side borders run from the tab row's bottom to the client's bottom, so they pass alongside
  // the status strip as well.
  const int borderHeight = height - top > 0 ? height - top : 0;
  layout.leftBorder = At(0, top, border, borderHeight);
  layout.bottomBorder = At(0, height - border, width, border);
  layout.rightBorder = At(width - border, top, border, borderHeight);
  return layout;
}

TabImageLayout LayoutTabImage(PixelSize icon, const UiScale& scale) {
  TabImageLayout layout;
  layout.size = scale.Px(kTabImageSize);
  layout.icon = At((layout.size.width - icon.width) / 2, scale.Px(11), icon.width, icon.height);
  layout.label = {0, scale.Px(46), layout.size.width, layout.size.height};
  return layout;
}

StatusStripLayout LayoutStatusStrip(int width, int height, PixelSize icon, PixelSize label, PixelSize mark,
                                    PixelSize value, bool connected, const UiScale& scale) {
  StatusStripLayout layout;
  layout.icon = At(scale.Px(16), (height - icon.height) / 2, icon.width, icon.height);
  layout.label = At(layout.icon.right + scale.Px(3), 0, label.width, height);
  int x = layout.label.right + scale.Px(9);
  if (connected) {
    layout.mark = At(x, (height - mark.height) / 2, mark.width, mark.height);
    x = layout.mark.right + scale.Px(6);
  }
  int valueWidth = value.width;
  // The value is clipped at the strip's right edge and never goes below zero width: x 200 with a
  // 450-wide value in a 600 strip gives 400.
  if (x + valueWidth > width) valueWidth = width > x ? width - x : 0;
  layout.value = At(x, 0, valueWidth, height);
  return layout;
}

std::string ComposeTrayTip(const std::string& appName, const std::string& pcLabel, const std::string& pcName,
                           std::size_t maxUnits) {
  std::string tip = appName;
  if (!pcName.empty()) tip += "\r\n" + pcLabel + " : " + pcName;
  std::string units = ToUtf16Le(tip);
  // units holds two bytes per UTF-16 unit, so halving its size gives the unit count to compare.
  if (units.size() / 2 <= maxUnits) return tip;
  std::size_t keep = maxUnits * 2;
  // A high surrogate as the last kept unit would leave half a character.
  if (keep >= 2) {
    // The bytes are little-endian, so the low byte of the last kept unit comes first.
    const unsigned last = static_cast<unsigned char>(units[keep - 2]) |
                          (static_cast<unsigned>(static_cast<unsigned char>(units[keep - 1])) << 8);
    if (last >= 0xD800 && last <= 0xDBFF) keep -= 2;
  }
  return Utf16LeToUtf8(units.data(), keep);
}

bool StatusChord::OnKeyDown(int key, bool letterHeld) {
  if (key == kTriggerKeys[0] || key == kTriggerKeys[1]) {
    if (!letterHeld) return false;
    // The count grows only while the letter is held; the fifth press reports the chord and starts
    // again from zero.
    if (++count < kPresses) return false;
    count = 0;
    return true;
  }
  // Enter leaves the count as it is; any other non-trigger key resets it.
  if (key != kKeyEnter) count = 0;
  return false;
}

}  // namespace VuzErurid::View
