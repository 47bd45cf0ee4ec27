/*
 * Small GDI helpers for the skinned controls: reading a bitmap's size, copying a bitmap into a
 * rectangle, measuring text off-screen, the stock GUI font, a dialog-code check, telling the
 * parent about an event, and making a child window of a registered class with a given id.
 * DrawBitmap gets its source size through BitmapSize, and the id that CreateOwnControl sets is the
 * one Notify later sends to the parent.
 */
#include "ui/skin_control_parts_win.h"

#include <algorithm>

#include "base/text.h"
#include "ui/gdi_scoped_win.h"

namespace VuzErurid::View::SkinControlParts {

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  // A null handle or one GetObjectW cannot read gives 0 x 0 instead of failing.
  if (!bitmap || !::GetObjectW(bitmap, sizeof(info), &info)) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

void DrawBitmap(HDC dc, HBITMAP bitmap, const RECT& rect, BitmapFit fit) {
  const MemoryDc source(dc);
  if (!source) return;
  const GdiSelection selected(source, bitmap);
  const SIZE size = BitmapSize(bitmap);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // Stretch scales the whole bitmap to the rectangle. Otherwise the copy is cut to the smaller of
  // bitmap and rectangle: a 40x20 bitmap in a 30x30 rectangle copies its top-left 30x20.
  if (fit == BitmapFit::Stretch) {
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, rect.left, rect.top, width, height, source, 0, 0, size.cx, size.cy, SRCCOPY);
  } else {
    ::BitBlt(dc, rect.left, rect.top, std::min<int>(size.cx, width), std::min<int>(size.cy, height), source, 0, 0,
             SRCCOPY);
  }
}

SIZE MeasureText(HFONT font, const std::wstring& text, UINT format) {
  const MemoryDc dc;
  if (!dc) return {0, 0};
  const GdiSelection selected(dc, font);
  // The 10000-pixel box is only a large bound. DT_CALCRECT moves its right and bottom to the
  // text's extent, and the size is read back from them.
  RECT rect{0, 0, 10000, 10000};
  // Only the size is asked: a vertical placement would move the rectangle's top within the 10000 pixels.
  const UINT sizeOnly = format & ~static_cast<UINT>(DT_VCENTER | DT_BOTTOM);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, sizeOnly | DT_CALCRECT);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

HFONT DefaultFont() { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

bool AsksForEnter(LPARAM lParam) {
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  return message && message->message == WM_KEYDOWN && message->wParam == VK_RETURN;
}

void Notify(HWND control, WORD code) {
  HWND parent = ::GetParent(control);
  if (!parent) return;
  // The control's dialog id goes in the low word of wParam so the parent can tell which control
  // sent the code.
  const int id = ::GetDlgCtrlID(control);
  ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

bool CreateOwnControl(CWindow& window, const wchar_t* className, const std::string& text, DWORD style, int x, int y,
                      int width, int height, HWND parent, int id) {
  // A missing parent or a false result from RegisterWindowClass stops before any window is made.
  if (!parent || !CWindow::RegisterWindowClass(className)) return false;
  if (!window.Create(className, ToWide(text), WS_CHILD | WS_VISIBLE | style, 0, x, y, width, height, parent)) {
    return false;
  }
  ::SetWindowLongPtrW(window.Handle(), GWLP_ID, static_cast<LONG_PTR>(id));
  return true;
}

}  // namespace VuzErurid::View::SkinControlParts
