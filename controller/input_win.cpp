#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <thread>

#include "base/text.h"
#include "controller/input.h"

namespace VuzErurid::Controller {
namespace {

constexpr UINT kSetClipboardMessage = WM_APP + 1;

struct ClipboardRequest {
  const std::wstring* text;
  bool ok;
};

// Events through SendInput; the clipboard is owned by a message-only window on a thread of its own that
// pumps its messages, so other programs that empty the clipboard are never kept waiting on us.
class SystemInputDevice final : public IInputDevice {
 public:
  SystemInputDevice() : thread([this] { Run(); }) {
    std::unique_lock<std::mutex> guard(lock);
    ready.wait(guard, [&] { return started; });
  }
  ~SystemInputDevice() override {
    HWND w = nullptr;
    {
      const std::lock_guard<std::mutex> guard(lock);
      w = window;
    }
    if (w != nullptr) PostMessageW(w, WM_CLOSE, 0, 0);
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    thread.join();
  }

  bool ButtonsSwapped() override { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }

  void MouseEvent(unsigned flags, int dx, int dy, int wheel) override {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = static_cast<DWORD>(wheel);
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
  }

  void KeyEvent(std::uint16_t virtualKey, bool up) override {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
  }

  bool SetClipboardText(const std::string& text) override {
    const std::wstring wide = ToWide(text);
    ClipboardRequest request{&wide, false};
    HWND w = nullptr;
    {
      const std::lock_guard<std::mutex> guard(lock);
      w = window;
    }
    if (w == nullptr) return false;
    SendMessageW(w, kSetClipboardMessage, 0, reinterpret_cast<LPARAM>(&request));
    return request.ok;
  }

 private:
  static bool PutOnClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    bool ok = false;
    if (EmptyClipboard()) {
      const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
      if (block != nullptr) {
        if (void* p = GlobalLock(block)) {
          std::memcpy(p, text.c_str(), bytes);
          GlobalUnlock(block);
          ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        if (!ok) GlobalFree(block);  // the clipboard owns the block only once it was set
      }
    }
    CloseClipboard();
    return ok;
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSetClipboardMessage) {
      auto* request = reinterpret_cast<ClipboardRequest*>(lParam);
      request->ok = PutOnClipboard(hwnd, *request->text);
      return 0;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(hwnd);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  void Run() {
    threadId = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DuvOdedov2InputClipboard";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before anyone posts to it
    {
      const std::lock_guard<std::mutex> guard(lock);
      window = w;
      started = true;
    }
    ready.notify_all();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const std::lock_guard<std::mutex> guard(lock);
    window = nullptr;
  }

  std::mutex lock;
  std::condition_variable ready;
  bool started = false;
  HWND window = nullptr;
  DWORD threadId = 0;
  std::thread thread;
};

}  // namespace

std::unique_ptr<IInputDevice> CreateSystemInputDevice() { return std::make_unique<SystemInputDevice>(); }

}  // namespace VuzErurid::Controller
