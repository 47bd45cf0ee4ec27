/*
 * Paints a push button from up to four state bitmaps and handles its own mouse and keyboard input.
 * Mouse capture, hover tracking and a held Space key set the pushed and mouseOver flags. SetPushed
 * repaints only when pushed changes, and Draw picks a face from these flags through
 * ChooseButtonFace. Click hands BN_CLICKED to Notify only while the window is enabled, so it fires
 * on a mouse release inside the button, on a Space release, or on Enter. The font from WM_SETFONT
 * is kept as a window property, which WM_GETFONT reads back, and the property is removed on
 * WM_NCDESTROY.
 */
#include "ui/skin_button_win.h"

#include "ui/control_layout.h"
#include "ui/paint_win.h"
#include "ui/skin_control_parts_win.h"
#include "ui/view_wnd_win.h"

namespace VuzErurid::View {

using namespace SkinControlParts;

namespace {

constexpr ColorRef kTextColour = MakeRgb(0, 0, 0);  // of the label of a button without pictures

}  // namespace

CxSkinButton::~CxSkinButton() { Destroy(); }

bool CxSkinButton::Create(HWND parent, int id, const std::string& text, int x, int y, int width, int height) {
  return CreateOwnControl(*this, kButtonClass, text, WS_TABSTOP, x, y, width, height, parent, id);
}

void CxSkinButton::SetSkin(HBITMAP normal, HBITMAP down, HBITMAP over, HBITMAP disabled) {
  const HBITMAP given[4] = {normal, down, over, disabled};
  // Every slot takes its new bitmap even when that bitmap is null, so a null argument drops that
  // state's picture.
  for (int i = 0; i < 4; ++i) bitmaps[i].Reset(given[i]);
  drawText = false;
  const SIZE size = BitmapSize(normal);
  // The button is resized only when the window exists and the normal bitmap has a positive size;
  // otherwise it keeps its size.
  if (hwnd && size.cx > 0 && size.cy > 0) {
    ::SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CxSkinButton::SetPushed(bool on) {
  if (pushed == on) return;
  pushed = on;
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CxSkinButton::Click() {
  if (!hwnd || !::IsWindowEnabled(hwnd)) return;
  Notify(hwnd, BN_CLICKED);
}

void CxSkinButton::Draw(HDC dc, const RECT& client) {
  const bool disabled = !::IsWindowEnabled(hwnd);
  const bool available[4] = {bitmaps[0] != nullptr, bitmaps[1] != nullptr, bitmaps[2] != nullptr,
                             bitmaps[3] != nullptr};
  // A negative face means there is no bitmap to use, and the system button colour fills the button
  // instead.
  const int face = ChooseButtonFace(disabled, pushed, mouseOver, available);
  if (face < 0) {
    FillArea(dc, client, ::GetSysColor(COLOR_BTNFACE));
  } else {
    DrawBitmap(dc, bitmaps[face], client, BitmapFit::Stretch);
  }
  if (!disabled && ::GetFocus() == hwnd && FocusMarksShown(hwnd)) DrawFocusMark(dc, client, Scale());
  if (!drawText) return;
  const int length = ::GetWindowTextLengthW(hwnd);
  if (length <= 0) return;
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  // The buffer has room for the terminator, and the string is then cut to the count that
  // GetWindowTextW really copied.
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  RECT textRect = client;
  // While pressed, the label moves one pixel right and down.
  if (pushed && !disabled) ::OffsetRect(&textRect, 1, 1);
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
  const GdiSelection selected(dc, font ? font : DefaultFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, disabled ? ::GetSysColor(COLOR_GRAYTEXT) : kTextColour);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

LRESULT CxSkinButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintDoubleBuffered(hwnd, [this](HDC back, const RECT& client) {
        Draw(back, client);
        return true;
      });
      return 0;
    case WM_PRINTCLIENT: {
      RECT client{};
      ::GetClientRect(hwnd, &client);
      Draw(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_ERASEBKGND: return TRUE;
    case WM_SETFONT: {
      const LRESULT result = CWindow::OnMessage(message, wParam, lParam);
      ::SetPropW(hwnd, L"VuzErurid.Font", reinterpret_cast<HANDLE>(wParam));
      if (LOWORD(lParam)) ::InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(::GetPropW(hwnd, L"VuzErurid.Font"));
    case WM_MOUSEMOVE: {
      // Leave tracking is armed once per entry; WM_MOUSELEAVE clears tracking so that the next
      // move arms it again.
      if (!tracking) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
        tracking = ::TrackMouseEvent(&track) != FALSE;
      }
      if (!mouseOver) {
        mouseOver = true;
        ::InvalidateRect(hwnd, nullptr, FALSE);
      }
      if (capturing) {
        RECT client{};
        ::GetClientRect(hwnd, &client);
        // The short casts keep negative coordinates while the mouse is captured and lies left of
        // or above the button.
        const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // While held, dragging out of the button lifts it and dragging back presses it again.
        SetPushed(::PtInRect(&client, point) != FALSE);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      tracking = false;
      mouseOver = false;
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ::SetFocus(hwnd);
      ::SetCapture(hwnd);
      capturing = true;
      SetPushed(true);
      return 0;
    case WM_LBUTTONUP: {
      if (!capturing) return 0;
      // wasPushed is read before SetPushed(false) clears it, so a release outside the button gives
      // no click.
      const bool wasPushed = pushed;
      capturing = false;
      ::ReleaseCapture();
      SetPushed(false);
      if (wasPushed) Click();
      return 0;
    }
    // Losing capture to another window cancels the press without a click.
    case WM_CAPTURECHANGED:
      if (capturing) {
        capturing = false;
        SetPushed(false);
      }
      return 0;
    case WM_SETFOCUS: ::InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_KILLFOCUS:
      // ReleaseCapture sends WM_CAPTURECHANGED, and that handler clears capturing and the pushed
      // look.
      if (capturing) ::ReleaseCapture();
      if (spaceDown) {
        spaceDown = false;
        SetPushed(false);
      }
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      // Bit 30 is the key's previous state, so auto-repeated Space messages are ignored. For
      // example, holding the key down sends only one press.
      if (wParam == VK_SPACE && !(lParam & (1 << 30))) {
        spaceDown = true;
        SetPushed(true);
        return 0;
      }
      // Enter clicks at once, with no pushed look.
      if (wParam == VK_RETURN) {
        Click();
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && spaceDown) {
        spaceDown = false;
        SetPushed(false);
        Click();
        return 0;
      }
      break;
    // DLGC_WANTMESSAGE is added only when AsksForEnter holds for the message in lParam; the button
    // then gets that key itself.
    case WM_GETDLGCODE: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON | (AsksForEnter(lParam) ? DLGC_WANTMESSAGE : 0);
    case WM_ENABLE:
      // Disabling clears hover and pushed directly, so the button is not drawn pressed or hot once
      // it is enabled again.
      if (!wParam) {
        mouseOver = false;
        pushed = false;
      }
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      const LRESULT result = CWindow::OnMessage(message, wParam, lParam);
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case BM_GETSTATE:  // 0x0200: hot (the mouse is over it)
      return (pushed ? BST_PUSHED : 0) | (::GetFocus() == hwnd ? BST_FOCUS : 0) | (mouseOver ? 0x0200 : 0);
    case BM_SETSTATE: SetPushed(wParam != 0); return 0;
    case BM_CLICK: Click(); return 0;
    case WM_NCDESTROY: ::RemovePropW(hwnd, L"VuzErurid.Font"); break;
    default: break;
  }
  return CWindow::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::View
