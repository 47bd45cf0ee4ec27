/*
 * Subclasses a system owner-drawn drop-down list combo box so that it paints its closed field from
 * up to four skin bitmaps and draws its list items itself. Notifications arrive reflected as
 * kReflectBase plus the message. Those handlers keep current in step with the committed selection,
 * not with the item the open list is only highlighting. DrawClosed shows the text of current, and
 * DrawListItem colours that item and lets the handler draw item text first. The hover and press
 * flags only choose the skin face.
 */
#include "ui/skin_combo_box_win.h"

#include <algorithm>

#include "base/text.h"
#include "ui/control_layout.h"
#include "ui/paint_win.h"
#include "ui/skin_control_parts_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

using namespace SkinControlParts;

CImageComboBox::~CImageComboBox() { Destroy(); }

bool CImageComboBox::Create(HWND parent, int id, int x, int y, int width, int listHeight) {
  const DWORD style =
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
  // For a drop-down list, the height given at creation is the height of the open list.
  if (!CreateControl(L"COMBOBOX", L"", style, 0, x, y, width, listHeight, parent, id)) return false;
  ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
  return true;
}

void CImageComboBox::SetSkin(HBITMAP normal, HBITMAP hover, HBITMAP pressedBitmap, HBITMAP disabled) {
  const HBITMAP given[4] = {normal, hover, pressedBitmap, disabled};
  for (int i = 0; i < 4; ++i) bitmaps[i].Reset(given[i]);
  skinSize = BitmapSize(normal);
  // Without a window or a usable normal bitmap, the bitmaps are kept but nothing is resized.
  if (!hwnd || skinSize.cx <= 0 || skinSize.cy <= 0) return;
  // the closed field as high as the skin (the system adds a 3-pixel frame above and below at 100 %)
  itemHeight = std::max(1, static_cast<int>(skinSize.cy) - Scale().Px(6));
  ::SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight);
  ::SendMessageW(hwnd, CB_SETITEMHEIGHT, 0, itemHeight);
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  // a frame that does not grow with the scale: the item height makes up for it
  const int frame = (rect.bottom - rect.top) - itemHeight;
  // For example, a skin 30 high at 100 % gives an item height of 24 and a window 30 high, so
  // nothing more happens. At 150 %, a skin 45 high gives 45 − 9 = 36; if the window is then 42
  // high, the frame is 6, the item height becomes 39 and the window becomes 45.
  if (frame > 0 && rect.bottom - rect.top != skinSize.cy) {
    itemHeight = std::max(1, static_cast<int>(skinSize.cy) - frame);
    ::SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight);
    ::SendMessageW(hwnd, CB_SETITEMHEIGHT, 0, itemHeight);
    ::GetWindowRect(hwnd, &rect);
  }
  ::SetWindowPos(hwnd, nullptr, 0, 0, skinSize.cx, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

int CImageComboBox::AddItem(const std::string& text, ULONG_PTR data) {
  const std::wstring wide = ToWide(text);
  // CB_ADDSTRING returns a negative value on failure. The item data is set only on success, and
  // the error is returned as the index.
  const auto index = static_cast<int>(::SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
  if (index >= 0) ::SendMessageW(hwnd, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
  return index;
}

std::string CImageComboBox::ItemText(int index) const {
  // An index of -1 means no item, and an error or zero length gives an empty string.
  if (index < 0) return {};
  const auto length = ::SendMessageW(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied =
      ::SendMessageW(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  // This drops the spare terminator slot; an error from CB_GETLBTEXT leaves the string empty.
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return ToUtf8(text);
}

void CImageComboBox::DrawClosed(HDC dc, const RECT& client) {
  FillArea(dc, client, RGB(255, 255, 255));
  const bool available[4] = {bitmaps[0] != nullptr, bitmaps[1] != nullptr, bitmaps[2] != nullptr,
                             bitmaps[3] != nullptr};
  // With a negative face, only the white fill shows.
  const int face = ChooseComboFace(!::IsWindowEnabled(hwnd), pressed, mouseOver, available);
  if (face >= 0) DrawBitmap(dc, bitmaps[face], client, BitmapFit::Natural);
  if (::GetFocus() == hwnd && FocusMarksShown(hwnd)) {
    // When the skin has a size, the mark goes around the skin's area rather than the whole client.
    const RECT skin{client.left, client.top, client.left + skinSize.cx, client.top + skinSize.cy};
    DrawFocusMark(dc, skinSize.cx > 0 ? skin : client, Scale());
  }
  const std::wstring text = ToWide(ItemText(current));
  if (text.empty()) return;
  const UiScale scale = Scale();
  const LONG left = client.left + scale.Px(10);
  // The text runs from 10 scaled pixels in up to the arrow area. For example, 100 wide at 100 %
  // gives 10 to 68. max keeps right from falling below left in narrow controls.
  RECT textRect{left, client.top, std::max(left, client.right - scale.Px(kArrowWidth)), client.bottom};
  // Calling the base directly returns the control's own font without passing through this
  // OnMessage again.
  HFONT font = reinterpret_cast<HFONT>(CSubclassedControl::OnMessage(WM_GETFONT, 0, 0));
  const GdiSelection selected(dc, font ? font : DefaultFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(51, 51, 51));
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void CImageComboBox::DrawListItem(const DRAWITEMSTRUCT& item) {
  const int index = static_cast<int>(item.itemID);
  // A selected or focused list item gets the grey background.
  const bool highlighted = (item.itemState & (ODS_SELECTED | ODS_FOCUS)) != 0;
  FillArea(item.hDC, item.rcItem, highlighted ? kFocusItemBackground : RGB(255, 255, 255));
  RECT textRect = item.rcItem;
  textRect.left += Scale().Px(10);
  const std::string text = ItemText(index);
  // The handler gets the rectangle after the left inset; if it returns true, the default text is
  // skipped.
  if (handler && handler->DrawComboItem(item.hDC, textRect.left, textRect.top, textRect.right, textRect.bottom, text,
                                        item.itemData)) {
    return;
  }
  const std::wstring wide = ToWide(text);
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, index == current ? kCurrentItemColour : ::GetSysColor(COLOR_GRAYTEXT));
  ::DrawTextW(item.hDC, wide.c_str(), static_cast<int>(wide.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

LRESULT CImageComboBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintDoubleBuffered(hwnd, [this](HDC back, const RECT& client) {
        DrawClosed(back, client);
        return true;
      });
      return 0;
    case WM_PRINTCLIENT: {
      RECT client{};
      ::GetClientRect(hwnd, &client);
      DrawClosed(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_ERASEBKGND: return TRUE;
    case WM_MOUSEMOVE:
      if (!tracking) {
        // A hover time of 1 ms makes WM_MOUSEHOVER arrive almost at once. The move still reaches
        // the system control through break.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_HOVER, hwnd, 1};
        tracking = ::TrackMouseEvent(&track) != FALSE;
      }
      if (!mouseOver) {
        mouseOver = true;
        ::InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_MOUSEHOVER:
      if (!mouseOver) {
        mouseOver = true;
        ::InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_MOUSELEAVE:
      mouseOver = false;
      tracking = false;
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      pressed = true;
      // current is read again from the system selection as the press reaches the control.
      current = static_cast<int>(CSubclassedControl::OnMessage(CB_GETCURSEL, 0, 0));
      ::InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_LBUTTONUP:
      pressed = false;
      ::InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        const bool open = CSubclassedControl::OnMessage(CB_GETDROPPEDSTATE, 0, 0) != 0;
        // Space opens or closes the list through the base, so the system does not handle the key
        // itself.
        CSubclassedControl::OnMessage(CB_SHOWDROPDOWN, open ? FALSE : TRUE, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      // The matching character is swallowed, so a space is not also taken as typed text.
      if (wParam == L' ') return 0;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: ::InvalidateRect(hwnd, nullptr, FALSE); break;
    case CB_SETCURSEL: {
      const LRESULT result = CSubclassedControl::OnMessage(message, wParam, lParam);
      // Reading the selection back, rather than trusting wParam, gives -1 when the index was out
      // of range.
      current = static_cast<int>(CSubclassedControl::OnMessage(CB_GETCURSEL, 0, 0));
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    // current is cleared, and break lets the base empty the list.
    case CB_RESETCONTENT: current = -1; break;
    case kReflectBase + WM_COMMAND: {
      const WORD code = HIWORD(wParam);
      const bool open = CSubclassedControl::OnMessage(CB_GETDROPPEDSTATE, 0, 0) != 0;
      // While the list is open, CBN_SELCHANGE follows the highlight, so current changes only on
      // CBN_SELENDOK or on a change made while the list is closed.
      if (code == CBN_SELENDOK || (code == CBN_SELCHANGE && !open)) {
        current = static_cast<int>(CSubclassedControl::OnMessage(CB_GETCURSEL, 0, 0));
        ::InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case kReflectBase + WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      const int frame = Scale().Px(6);
      // The item height set by SetSkin is used first, then the skin height minus 6 scaled pixels,
      // then 20 scaled pixels. For example, a 30-pixel skin at 100 % before SetSkin sized anything
      // gives 24.
      measure->itemHeight = itemHeight > 0        ? static_cast<UINT>(itemHeight)
                            : skinSize.cy > frame ? static_cast<UINT>(skinSize.cy - frame)
                                                  : static_cast<UINT>(Scale().Px(20));
      return TRUE;
    }
    case kReflectBase + WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // The closed field is redrawn over the whole client. An itemID of -1, as in an empty list,
      // draws no list item.
      if (item->itemState & ODS_COMBOBOXEDIT) {
        RECT client{};
        ::GetClientRect(hwnd, &client);
        DrawClosed(item->hDC, client);
      } else if (static_cast<int>(item->itemID) >= 0) {
        DrawListItem(*item);
      }
      return TRUE;
    }
    default: break;
  }
  return CSubclassedControl::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::View
