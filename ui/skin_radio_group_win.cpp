/*
 * Builds an image radio group as one custom-drawn window that owns a row of image check box child
 * windows, one per item text. SetItems creates the children and gives each one the group's current
 * pictures, font, colours and gap, so looks set before SetItems carry over to new items. Most
 * later Set calls also push the new value to existing items, but SetSpacing only stores its
 * values. Item clicks come back through OnImageCheckBoxClick and arrow keys through OnMessage, and
 * both go through Choose, which moves the single check and tells the handler. Layout measures the
 * caption and every item, places them with LayoutRadioGroup and resizes the group to fit.
 */
#include "ui/skin_radio_group_win.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "ui/control_layout.h"
#include "ui/paint_win.h"
#include "ui/skin_control_parts_win.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::View {

using namespace SkinControlParts;

CImageRadioButton::~CImageRadioButton() {
  ClearItems();
  Destroy();
}

bool CImageRadioButton::Create(HWND parent, int id, int x, int y) {
  // The window starts at 1 x 1, and Layout gives it its real size once there are items.
  return CreateOwnControl(*this, kControlClass, "", WS_TABSTOP | WS_CLIPCHILDREN, x, y, 1, 1, parent, id);
}

void CImageRadioButton::SetImages(HBITMAP selectedBitmap, HBITMAP unselectedBitmap) {
  // Existing items get the new pictures first, and the group keeps them so SetItems can hand them
  // to items it makes later.
  for (CImageCheckBox* item : items) item->SetImages(selectedBitmap, unselectedBitmap, true);
  selectedImage.Reset(selectedBitmap);
  unselectedImage.Reset(unselectedBitmap);
}

void CImageRadioButton::SetCaptionFont(const std::string& face) {
  // The new font is handed to every item before it replaces the group's font, so the old font is
  // released only once no item still uses it.
  ScopedFont made(CreateUiFont(face, Scale().FontPixels(12), false));
  for (CImageCheckBox* item : items) item->UseFont(made);
  font = std::move(made);
}

void CImageRadioButton::SetColours(ColorRef back, ColorRef text) {
  background = back;
  textColour = text;
  for (CImageCheckBox* item : items) item->SetColours(back, text);
}

void CImageRadioButton::SetSpacing(int imageGap, int itemSpacing, int width) {
  gap = imageGap;
  spacing = itemSpacing;
  // These values are only stored: the gap reaches items made by the next SetItems, and spacing and
  // captionWidth take effect at the next Layout.
  captionWidth = width;
}

void CImageRadioButton::ClearItems() {
  for (CImageCheckBox* item : items) delete item;
  items.clear();
  // A value of -1 means no item is checked.
  selected = -1;
}

void CImageRadioButton::SetItems(const std::string& text, const std::vector<std::string>& itemTexts) {
  ClearItems();
  caption = text;
  SetText(text);
  // Before Create the caption is kept, but no items are made, so the list stays empty.
  if (!hwnd) return;
  // Child ids count from 1 in item order. An item whose window fails is dropped, and its id is
  // skipped, so an item's index need not equal its id - 1.
  int id = 1;
  for (const std::string& itemText : itemTexts) {
    auto* item = new CImageCheckBox;
    if (!item->Create(hwnd, id++, itemText, 0, 0, false)) {
      delete item;
      continue;
    }
    item->SetImages(selectedImage, unselectedImage, true);
    item->UseFont(font);
    item->SetColours(background, textColour);
    item->SetGap(gap);
    // The group receives this item's clicks through OnImageCheckBoxClick.
    item->SetHandler(this);
    items.push_back(item);
  }
  Layout();
}

void CImageRadioButton::Layout() {
  if (!hwnd) return;
  // When SetCaptionFont was never called, the default font is used, and DrawWnd falls back the
  // same way so the text fits the measured rectangle.
  HFONT used = font ? font.Get() : DefaultFont();
  const std::wstring text = ToWide(caption);
  // An empty caption measures 0 x 0, so the layout leaves no room for a caption.
  const SIZE measured = caption.empty() ? SIZE{0, 0} : MeasureText(used, text, DT_SINGLELINE | DT_VCENTER);
  std::vector<PixelSize> sizes;
  for (CImageCheckBox* item : items) {
    // Each item first sizes itself to its content, and its window rectangle then gives the size
    // passed to the layout, with sizes[i] matching items[i].
    item->ResizeToContent();
    RECT rect{};
    ::GetWindowRect(item->Handle(), &rect);
    sizes.push_back({static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)});
  }
  const RadioLayout layout =
      LayoutRadioGroup({static_cast<int>(measured.cx), static_cast<int>(measured.cy)}, captionWidth, sizes, spacing);
  // DrawWnd paints the caption itself into this rectangle, since the caption has no child window.
  captionRect = {layout.caption.left, layout.caption.top, layout.caption.right, layout.caption.bottom};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PixelRect& rect = layout.items[i];
    ::SetWindowPos(items[i]->Handle(), nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SetWindowPos(hwnd, nullptr, 0, 0, std::max(1, layout.size.width), std::max(1, layout.size.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

HWND CImageRadioButton::ItemHandle(int index) const {
  return index >= 0 && index < ItemCount() ? items[static_cast<std::size_t>(index)]->Handle() : nullptr;
}

// Unchecks the current item and checks index. An index outside 0..ItemCount()-1 leaves nothing
// checked. For example, with 3 items and 2 selected, index 2 returns at once, while index 7
// unchecks item 2 and sets selected to -1.
void CImageRadioButton::Choose(int index, bool notify) {
  if (index == selected) return;
  if (selected >= 0 && selected < ItemCount()) items[static_cast<std::size_t>(selected)]->SetChecked(false);
  selected = index >= 0 && index < ItemCount() ? index : -1;
  if (selected >= 0) items[static_cast<std::size_t>(selected)]->SetChecked(true);
  if (notify && handler) handler->OnImageRadioButtonChange(this);
}

// A programmatic choice, so the handler is not called.
void CImageRadioButton::SelectItem(int index) { Choose(index, false); }

bool CImageRadioButton::OnImageCheckBoxClick(CImageCheckBox* box) {
  // Clicking the item that is already checked changes nothing, so the user cannot uncheck every
  // item.
  if (box->Checked()) return false;
  const auto found = std::find(items.begin(), items.end(), box);
  // The item is found by its pointer to get its index.
  if (found != items.end()) Choose(static_cast<int>(found - items.begin()), true);
  return false;
}

bool CImageRadioButton::DrawWnd(HDC back, const RECT& client) {
  // The whole client area takes the group background, and each item paints its own window.
  FillArea(back, client, background);
  if (!caption.empty()) {
    const std::wstring text = ToWide(caption);
    RECT rect = captionRect;
    const GdiSelection captionFont(back, font ? font.Get() : DefaultFont());
    ::SetBkMode(back, TRANSPARENT);
    ::SetTextColor(back, textColour);
    ::DrawTextW(back, text.c_str(), static_cast<int>(text.size()), &rect, DT_SINGLELINE | DT_VCENTER);
  }
  return true;
}

LRESULT CImageRadioButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Asks the dialog manager to send the arrow keys here instead of using them to move the focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN) {
        // Right and down step forward, while left and up step back. The redraw covers all children
        // so the selected item's focus mark follows the selection.
        Choose(NextRadioIndex(selected, ItemCount(), wParam == VK_RIGHT || wParam == VK_DOWN), true);
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return 0;
      }
      // Space only acts when nothing is selected, and then it picks the first item.
      if (wParam == VK_SPACE && selected < 0 && ItemCount() > 0) {
        Choose(0, true);
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // the selected item draws the group's focus mark
      ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
      return 0;
    // A click on the group itself, outside the items, takes the focus so that the arrow keys reach
    // it.
    case WM_LBUTTONDOWN: ::SetFocus(hwnd); return 0;
    case WM_DESTROY:
      // the item windows go with the group; their objects stay until ClearItems
      break;
    default: break;
  }
  return ICustomDrawWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::View
