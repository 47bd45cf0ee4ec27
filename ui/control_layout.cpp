/*
 * Implements the state-picture, hit-test and layout arithmetic of the skinned controls as pure
 * functions over plain sizes and flags, with no window calls. Button and combo choices share one
 * fallback rule for missing pictures.
 */
#include "ui/control_layout.h"

#include <algorithm>

namespace VuzErurid::View {

namespace {

// The fallback order is the wanted picture, then picture 0, then the first one present in index
// order.
int FirstAvailable(int wanted, const bool (&available)[4]) {
  if (available[wanted]) return wanted;
  if (available[0]) return 0;
  for (int i = 0; i < 4; ++i) {
    if (available[i]) return i;
  }
  return -1;
}

}  // namespace

int ChooseButtonFace(bool disabled, bool pushed, bool mouseOver, const bool (&available)[4]) {
  ButtonFace wanted = ButtonFace::Normal;
  if (disabled) {
    wanted = ButtonFace::Disabled;
  } else if (pushed) {
    wanted = ButtonFace::Down;
  } else if (mouseOver) {
    wanted = ButtonFace::Over;
  }
  return FirstAvailable(static_cast<int>(wanted), available);
}

int ChooseComboFace(bool disabled, bool pressed, bool mouseOver, const bool (&available)[4]) {
  // Disabled skips the fallback entirely: when the disabled picture is missing, the normal,
  // pressed or hover picture is chosen as if enabled.
  if (disabled && available[3]) return 3;
  int wanted = 0;
  if (pressed) {
    wanted = 2;
  } else if (mouseOver) {
    wanted = 1;
  }
  return FirstAvailable(wanted, available);
}

int PageIndexAt(int x, int clientWidth, int pageCount) {
  if (pageCount <= 0) return -1;
  // Worked example: 100 pixels and 4 pages give a slot of 25, so x = 60 lands on page 2 and x =
  // 110 on page 4, past the end. A 3-pixel row with 4 pages gives a slot of 0 and so -1.
  const int slot = clientWidth / pageCount;
  if (slot <= 0) return -1;
  if (x <= 0) return 0;
  return x / slot;
}

PixelSize CheckBoxContentSize(PixelSize image, PixelSize label, bool hasLabel, int gap) {
  if (image.width <= 0 || image.height <= 0) return {};
  PixelSize size = image;
  if (hasLabel) {
    // Worked example: a 16x16 image, a 40x20 label and a gap of 4 give 60x20.
    size.width += gap + label.width;
    size.height = std::max(size.height, label.height);
  }
  return size;
}

RadioLayout LayoutRadioGroup(PixelSize caption, int captionWidth, const std::vector<PixelSize>& items, int spacing) {
  RadioLayout layout;
  const int width = captionWidth > 0 ? captionWidth : caption.width;
  int height = caption.height;
  for (const PixelSize& item : items) height = std::max(height, item.height);
  const auto centred = [height](int left, PixelSize size) {
    const int top = (height - size.height) / 2;
    return PixelRect{left, top, left + size.width, top + size.height};
  };
  layout.caption = centred(0, {width, caption.height});
  int x = width;
  bool first = true;
  for (const PixelSize& item : items) {
    // Spacing comes before every item except a first item with no caption width. Worked example:
    // width 0, two 10-wide items and spacing 4 put the items at x 0 and 14, and the size is 24.
    if (!first || width > 0) x += spacing;
    first = false;
    layout.items.push_back(centred(x, item));
    x += item.width;
  }
  layout.size = {x, height};
  return layout;
}

int NextRadioIndex(int current, int count, bool forward) {
  if (count <= 0) return -1;
  if (current < 0 || current >= count) return 0;
  // Adding count before subtracting keeps the result non-negative. Going back from 0 with count 3
  // gives (0+3-1)%3 = 2.
  return forward ? (current + 1) % count : (current + count - 1) % count;
}

PixelRect CenteredEditClient(const PixelRect& window, int lineHeight, bool enabled) {
  PixelRect client = window;
  const int inner = std::max(0, window.Height() - 2);  // one pixel kept at the top and the bottom
  const int line = std::clamp(lineHeight, 0, inner);
  client.top = window.top + 1 + (inner - line) / 2;
  client.bottom = client.top + line;
  if (enabled && window.Width() > 2) {
    client.left += 1;
    client.right -= 1;
  }
  return client;
}

}  // namespace VuzErurid::View
