/*
 * Draws an image check box: the checked or unchecked bitmap, centred vertically at the left, then
 * the label past the gap and one scaled pixel, then a focus mark. Clicks, Space releases and Enter
 * all go through Toggle, which asks the handler first; BM_SETCHECK and SetChecked change the state
 * without asking. Images and the font are either owned through scoped handles or borrowed, and
 * drawing always uses the plain handles checkedImage, uncheckedImage and font.
 */
#include "ui/skin_check_box_win.h"

#include "base/text.h"
#include "ui/control_layout.h"
#include "ui/paint_win.h"
#include "ui/skin_control_parts_win.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::View {

using namespace SkinControlParts;

CImageCheckBox::~CImageCheckBox() { Destroy(); }

bool CImageCheckBox::Create(HWND parent, int id, const std::string& text, int x, int y, bool tabStop) {
  label = text;
  // The window starts at 1×1; ResizeToContent gives it its real size once both images are set.
  return CreateOwnControl(*this, kControlClass, text, tabStop ? WS_TABSTOP : 0, x, y, 1, 1, parent, id);
}

void CImageCheckBox::SetImages(HBITMAP checkedBitmap, HBITMAP uncheckedBitmap, bool sharedBitmaps) {
  // For shared images the owning slots are emptied, so the box never deletes bitmaps it borrowed.
  // Any bitmaps it owned before are released here.
  ownCheckedImage.Reset(sharedBitmaps ? nullptr : checkedBitmap);
  ownUncheckedImage.Reset(sharedBitmaps ? nullptr : uncheckedBitmap);
  checkedImage = checkedBitmap;
  uncheckedImage = uncheckedBitmap;
  // The size comes from the checked image, or from the unchecked one if there is no checked image;
  // both are drawn at this size.
  imageSize = BitmapSize(checkedImage ? checkedImage : uncheckedImage);
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CImageCheckBox::SetLabel(const std::string& text) {
  label = text;
  SetText(text);
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CImageCheckBox::SetFont(const std::string& face, int points) {
  // The new font replaces any font the box owned, and font points at it.
  ownFont.Reset(CreateUiFont(face, Scale().FontPixels(points), false));
  font = ownFont;
}

void CImageCheckBox::UseFont(HFONT shared) {
  // Any owned font is released, so the box keeps only the borrowed handle.
  ownFont.Reset();
  font = shared;
}

HFONT CImageCheckBox::Font() const { return font ? font : DefaultFont(); }

void CImageCheckBox::SetColours(ColorRef back, ColorRef text) {
  background = back;
  textColour = text;
}

void CImageCheckBox::ResizeToContent() {
  if (!hwnd || !checkedImage || !uncheckedImage) return;
  const std::wstring text = ToWide(label);
  // An empty label is not measured and is passed on as absent.
  const SIZE measured = label.empty() ? SIZE{0, 0} : MeasureText(Font(), text, DT_VCENTER | DT_CENTER);
  textHeight = measured.cy;
  const PixelSize size =
      CheckBoxContentSize({static_cast<int>(imageSize.cx), static_cast<int>(imageSize.cy)},
                          {static_cast<int>(measured.cx), static_cast<int>(measured.cy)}, !label.empty(), gap);
  // one pixel (at 100 %) more for the label's offset
  ::SetWindowPos(hwnd, nullptr, 0, 0, size.width + (label.empty() ? 0 : Scale().Px(1)), size.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CImageCheckBox::SetChecked(bool on) {
  if (checked == on) return;
  checked = on;
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CImageCheckBox::Toggle() {
  // A handler that returns false cancels the toggle; with no handler, the box always toggles.
  if (handler && !handler->OnImageCheckBoxClick(this)) return;
  checked = !checked;
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CImageCheckBox::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, background);
  if (!checkedImage || !uncheckedImage) return true;
  // For example, a client 24 pixels high and an image 16 pixels high give a top of 4.
  const int top = client.top + ((client.bottom - client.top) - imageSize.cy) / 2;
  DrawBitmap(back, checked ? checkedImage : uncheckedImage,
             RECT{client.left, top, client.left + imageSize.cx, top + imageSize.cy}, BitmapFit::Natural);
  if (!label.empty()) {
    const std::wstring text = ToWide(label);
    // The text starts after the image, the gap and one scaled pixel, which matches the extra pixel
    // ResizeToContent adds.
    RECT textRect{client.left + imageSize.cx + gap + Scale().Px(1), client.top, client.right, client.bottom};
    const GdiSelection selected(back, Font());
    ::SetBkMode(back, TRANSPARENT);
    ::SetTextColor(back, textColour);
    ::DrawTextW(back, text.c_str(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER);
  }
  if (HasFocusMark()) DrawFocusMark(back, client, Scale());
  return true;
}

bool CImageCheckBox::HasFocusMark() const {
  HWND focus = ::GetFocus();
  if (!focus || !FocusMarksShown(hwnd)) return false;
  if (focus == hwnd) return true;
  // an item of a radio group: the selected one shows the group's focus
  const bool tabStop = (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP) != 0;
  // An item without a tab stop shows the mark only when it is checked and its parent has the
  // focus.
  return !tabStop && checked && focus == ::GetParent(hwnd);
}

LRESULT CImageCheckBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const bool tabStop = (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP) != 0;
      ::SetFocus(tabStop ? hwnd : ::GetParent(hwnd));
      if (hwnd) Toggle();
      return 0;
    }
    case WM_SETCURSOR: ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND))); return TRUE;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // A change of focus cancels a pending Space, so a later key-up does not toggle the box.
      spaceDown = false;
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      // Space toggles on release rather than on press, so repeated key-down messages still give
      // one toggle.
      if (wParam == VK_SPACE) {
        spaceDown = true;
        return 0;
      }
      if (wParam == VK_RETURN) {
        Toggle();
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && spaceDown) {
        spaceDown = false;
        Toggle();
        return 0;
      }
      break;
    case WM_GETDLGCODE: return DLGC_BUTTON | (AsksForEnter(lParam) ? DLGC_WANTMESSAGE : 0);
    case BM_GETCHECK: return checked ? BST_CHECKED : BST_UNCHECKED;
    // Any value other than BST_CHECKED unchecks the box.
    case BM_SETCHECK: SetChecked(wParam == BST_CHECKED); return 0;
    default: break;
  }
  return ICustomDrawWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::View
