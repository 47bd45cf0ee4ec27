#pragma once
// The arithmetic of the skinned controls, apart from their windows: which state picture a button or
// combo box shows, where a page-indicator click lands, how big a check box is, how a radio group lays
// out its caption and items, and where a vertically centred edit puts its line.
#include <vector>

#include "ui/ui_bitmaps.h"

namespace VuzErurid::View {

// A rectangle in client pixels (right and bottom exclusive).
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PixelRect&) const = default;
};

// The state pictures of a skinned button, in the order it is given them.
enum class ButtonFace { Normal = 0, Down = 1, Over = 2, Disabled = 3 };

// The picture a button shows: disabled when it is disabled, down while pushed, over while the mouse is
// over it, else normal. A picture that is missing gives way to the normal one, then to any other;
// -1 when the button has none at all (it is filled with the system face colour).
int ChooseButtonFace(bool disabled, bool pushed, bool mouseOver, const bool (&available)[4]);

// The combo box's closed-state picture, same order (normal, hover, pressed, disabled): disabled only
// when disabled and that picture exists, else pressed while pressed, hover while hovered, else
// normal; a missing picture gives way to normal.
int ChooseComboFace(bool disabled, bool pressed, bool mouseOver, const bool (&available)[4]);

// The page a click at x lands on in a row of pageCount dots spread over clientWidth: x divided by
// (clientWidth / pageCount), 0 when x <= 0. The result may be past the last page (the control then
// keeps its page); -1 when there are no pages or the row is narrower than one pixel per page.
int PageIndexAt(int x, int clientWidth, int pageCount);

// An image check box fitted to its content: the image, then gap and label when there is a label; the
// height of the taller. Empty when the image is empty (a box without pictures does not resize).
PixelSize CheckBoxContentSize(PixelSize image, PixelSize label, bool hasLabel, int gap);

// A radio group's layout: the caption on the left (captionWidth when above 0, else its measured
// width), then the items side by side, each `spacing` after the previous one (and after a non-empty
// caption); every part vertically centred in the group's height, the tallest part's.
struct RadioLayout {
  PixelRect caption;
  std::vector<PixelRect> items;
  PixelSize size;
};
RadioLayout LayoutRadioGroup(PixelSize caption, int captionWidth, const std::vector<PixelSize>& items, int spacing);

// The radio item an arrow key moves to from `current` among `count` items (forward: right/down),
// wrapping at the ends; the first item when none is selected yet; -1 without items.
int NextRadioIndex(int current, int count, bool forward);

// The client rectangle of a vertically centred one-line edit inside its window rectangle (window
// coordinates): the line's height centred, one pixel in from the top and bottom at least, and one
// pixel in from the sides when enabled. Never taller than the window allows.
PixelRect CenteredEditClient(const PixelRect& window, int lineHeight, bool enabled);

}  // namespace VuzErurid::View
