/*
 * Routes a system control's messages through OnMessage. CreateControl stores this object in a
 * window property and swaps the control's procedure for SubclassProcedure, keeping the old one in
 * original. SubclassProcedure finds the object through the property on every message, and at
 * WM_NCDESTROY it detaches and restores the old procedure before calling OnDestroyed.
 */
#include "ui/subclassed_control_win.h"

namespace VuzErurid::View {
namespace {

const wchar_t* const kControlProperty = L"VuzErurid.SkinControl";

}  // namespace

CSubclassedControl::~CSubclassedControl() { Destroy(); }

bool CSubclassedControl::CreateControl(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle,
                                       int x, int y, int width, int height, HWND parent, int id) {
  // An object holds at most one window, so a second call fails.
  if (hwnd) return false;
  HWND made =
      ::CreateWindowExW(exStyle, className, text.c_str(), style, x, y, width, height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  if (!made) return false;
  hwnd = made;
  ::SetPropW(made, kControlProperty, this);
  // Messages sent during CreateWindowExW itself reach only the control's own procedure, because
  // the swap happens afterwards.
  original = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(made, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSubclassedControl::SubclassProcedure)));
  return true;
}

LRESULT CSubclassedControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::CallWindowProcW(original, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CSubclassedControl::SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CSubclassedControl*>(::GetPropW(window, kControlProperty));
  // A window without the property gets default handling.
  if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
  const WNDPROC original = self->original;
  if (message == WM_NCDESTROY) {
    ::RemovePropW(window, kControlProperty);
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    // hwnd is cleared before the control handles its last message, and OnDestroyed runs only after
    // that.
    self->hwnd = nullptr;
    const LRESULT result = ::CallWindowProcW(original, window, message, wParam, lParam);
    self->OnDestroyed();
    return result;
  }
  return self->OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::View
