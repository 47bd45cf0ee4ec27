// A plain stand-in for the skinned message box.
#include <windows.h>


#include "app/app_windows_win.h"
#include "base/text.h"
#include "ui/window_win.h"

namespace VuzErurid::App {
namespace {

using View::CWindow;

HFONT UiFont() { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

HWND AddChild(HWND parent, const wchar_t* className, const std::string& text, DWORD style, int id, int x, int y,
              int w, int h) {
  HWND child = ::CreateWindowExW(0, className, ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 ::GetModuleHandleW(nullptr), nullptr);
  if (child) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), TRUE);
  return child;
}

void CentreOnScreen(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  ::SetWindowPos(window, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- message box ----

class MessageBoxWindow final : public CWindow {
 public:
  static constexpr const wchar_t* kClass = L"DuvOdedov2MsgBox";

  int Run(HWND owner, const std::string& text, const std::string& caption, UINT buttons) {
    RegisterWindowClass(kClass);
    if (!Create(kClass, kMessageBoxTitle, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOPMOST | WS_EX_DLGMODALFRAME,
                0, 0, 380, 170, owner)) {
      return IDCANCEL;
    }
    AddChild(hwnd, L"STATIC", caption, SS_LEFT, 100, 12, 8, 350, 18);
    AddChild(hwnd, L"STATIC", text, SS_LEFT, 101, 12, 30, 350, 60);
    if ((buttons & 0x0F) == MB_YESNO) {
      AddChild(hwnd, L"BUTTON", "Yes", BS_DEFPUSHBUTTON | WS_TABSTOP, IDYES, 190, 100, 80, 26);
      AddChild(hwnd, L"BUTTON", "No", BS_PUSHBUTTON | WS_TABSTOP, IDNO, 280, 100, 80, 26);
    } else {
      AddChild(hwnd, L"BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 280, 100, 80, 26);
    }
    CentreOnScreen(hwnd);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    ::SetForegroundWindow(hwnd);
    const bool disabledOwner = owner && ::IsWindowEnabled(owner);
    if (disabledOwner) ::EnableWindow(owner, FALSE);
    MSG msg;
    while (answer == 0 && hwnd) {
      const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (got < 0) break;
      if (hwnd && ::IsDialogMessageW(hwnd, &msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (disabledOwner) ::EnableWindow(owner, TRUE);
    Destroy();
    return answer != 0 ? answer : IDCANCEL;
  }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDYES || LOWORD(wParam) == IDNO ||
            LOWORD(wParam) == IDCANCEL) {
          answer = LOWORD(wParam);
        }
        return 0;
      case WM_CLOSE:
      case UM_CLOSE_MESSAGEBOX:
        answer = IDCANCEL;
        return 0;
      default:
        return CWindow::OnMessage(message, wParam, lParam);
    }
  }

 private:
  int answer = 0;
};

}  // namespace

int ZunMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT buttons) {
  MessageBoxWindow box;
  return box.Run(owner, text, caption, buttons);
}

}  // namespace VuzErurid::App
