// A focused window that logs the input it receives, one line each on standard output: "button left down",
// "button right up", "wheel DELTA", "move X Y" (screen position), "key VK down|up" and, when Ctrl+V is
// pressed, "paste TEXT" with the clipboard's Unicode text (\r, \n and \\ escaped). Prints "ready" once it
// has the focus and the cursor is over it. Ends when standard input closes. Windows only: the end-to-end
// tests check injected input with it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "base/text.h"

namespace {

HWND window = nullptr;

void Say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string ClipboardText() {
  std::string out;
  if (!OpenClipboard(window)) return "<clipboard busy>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      for (const char c : VuzErurid::ToUtf8(text)) {
        if (c == '\\') {
          out += "\\\\";
        } else if (c == '\r') {
          out += "\\r";
        } else if (c == '\n') {
          out += "\\n";
        } else {
          out.push_back(c);
        }
      }
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return out;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN: Say("button left down"); return 0;
    case WM_LBUTTONUP: Say("button left up"); return 0;
    case WM_RBUTTONDOWN: Say("button right down"); return 0;
    case WM_RBUTTONUP: Say("button right up"); return 0;
    case WM_MOUSEWHEEL: Say("wheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(wParam))); return 0;
    case WM_MOUSEMOVE: {
      POINT p;
      GetCursorPos(&p);
      Say("move " + std::to_string(p.x) + " " + std::to_string(p.y));
      return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
      Say("key " + std::to_string(wParam) + (message == WM_KEYUP ? " up" : " down"));
      if (message == WM_KEYDOWN && wParam == 'V' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        Say("paste " + ClipboardText());
      }
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int main() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = L"DuvInputRecorder";
  RegisterClassW(&wc);
  window = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Input recorder", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                           nullptr, nullptr, wc.hInstance, nullptr);
  if (window == nullptr) return 1;
  SetForegroundWindow(window);
  SetFocus(window);
  SetCursorPos(400, 300);
  // Standard input closing ends the program.
  std::thread([] {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {}
    PostMessageW(window, WM_CLOSE, 0, 0);
  }).detach();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  Say("ready");
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
