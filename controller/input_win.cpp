#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "controller/input.h"

namespace VuzErurid::Controller {
namespace {

constexpr UINT kSetClipboardMessage = WM_APP + 1;
// Another program may have the clipboard open for a moment: it is asked this often, this far apart.
constexpr int kOpenTries = 20;
constexpr DWORD kOpenPauseMs = 50;
// How long a paste waits for the clipboard thread, and the device's end for that thread. The previous
// clipboard owner is told that the clipboard is emptied by a message it must answer; one that does not
// answer keeps the clipboard thread, never the session or the exit.
constexpr auto kPasteWait = std::chrono::milliseconds(3000);
constexpr auto kEndWait = std::chrono::milliseconds(3000);

// One paste, shared by the caller (which may stop waiting) and the clipboard thread.
struct ClipboardJob {
  std::wstring text;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool ok = false;
};

// What the clipboard thread shares with the device; the thread keeps it alive after the device is gone.
struct ClipboardState {
  std::mutex lock;
  std::condition_variable changed;
  bool started = false;
  bool ended = false;
  HWND window = nullptr;
  DWORD threadId = 0;
  std::atomic<bool> busy{false};  // a paste is on its way through the clipboard thread
};

// Events through SendInput; the clipboard is owned by a message-only window on a thread of its own that
// pumps its messages, so other programs that empty the clipboard are never kept waiting on us.
class SystemInputDevice final : public IInputDevice {
 public:
  SystemInputDevice() : state(std::make_shared<ClipboardState>()) {
    thread = std::thread([shared = state] { Run(shared); });
    std::unique_lock<std::mutex> guard(state->lock);
    state->changed.wait(guard, [&] { return state->started; });
  }
  ~SystemInputDevice() override {
    HWND w = nullptr;
    DWORD id = 0;
    {
      const std::lock_guard<std::mutex> guard(state->lock);
      w = state->window;
      id = state->threadId;
    }
    if (w != nullptr) PostMessageW(w, WM_CLOSE, 0, 0);
    PostThreadMessageW(id, WM_QUIT, 0, 0);
    bool ended = false;
    {
      std::unique_lock<std::mutex> guard(state->lock);
      ended = state->changed.wait_for(guard, kEndWait, [&] { return state->ended; });
    }
    // A thread still held by an owner that does not answer is left to end by itself; it owns its state.
    if (ended) {
      thread.join();
    } else {
      thread.detach();
    }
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

  // False (the paste is dropped) when the clipboard cannot be had in time, and at once while an earlier
  // paste still waits on it.
  bool SetClipboardText(const std::string& text) override {
    HWND w = nullptr;
    {
      const std::lock_guard<std::mutex> guard(state->lock);
      w = state->window;
    }
    if (w == nullptr || state->busy.exchange(true)) return false;
    auto job = std::make_shared<ClipboardJob>();
    job->text = ToWide(text);
    auto* carried = new std::shared_ptr<ClipboardJob>(job);
    if (!PostMessageW(w, kSetClipboardMessage, 0, reinterpret_cast<LPARAM>(carried))) {
      delete carried;
      state->busy = false;
      return false;
    }
    std::unique_lock<std::mutex> guard(job->lock);
    return job->finished.wait_for(guard, kPasteWait, [&] { return job->done; }) && job->ok;
  }

 private:
  static bool OpenWithTries(HWND owner) {
    for (int i = 0; i < kOpenTries; ++i) {
      if (OpenClipboard(owner)) return true;
      if (i + 1 < kOpenTries) Sleep(kOpenPauseMs);
    }
    return false;
  }

  static bool PutOnClipboard(HWND owner, const std::wstring& text) {
    if (!OpenWithTries(owner)) return false;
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
      const std::unique_ptr<std::shared_ptr<ClipboardJob>> carried(
          reinterpret_cast<std::shared_ptr<ClipboardJob>*>(lParam));
      ClipboardJob& job = **carried;
      const bool ok = PutOnClipboard(hwnd, job.text);
      {
        const std::lock_guard<std::mutex> guard(job.lock);
        job.ok = ok;
        job.done = true;
      }
      job.finished.notify_all();
      if (auto* shared = reinterpret_cast<ClipboardState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        shared->busy = false;
      }
      return 0;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(hwnd);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  static void Run(const std::shared_ptr<ClipboardState>& shared) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DuvOdedov2InputClipboard";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (w != nullptr) SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shared.get()));
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before anyone posts to it
    {
      const std::lock_guard<std::mutex> guard(shared->lock);
      shared->window = w;
      shared->threadId = GetCurrentThreadId();
      shared->started = true;
    }
    shared->changed.notify_all();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (IsWindow(w)) DestroyWindow(w);
    // Pastes posted after the loop ended still free their jobs; their callers have stopped waiting.
    while (PeekMessageW(&msg, nullptr, kSetClipboardMessage, kSetClipboardMessage, PM_REMOVE)) {
      if (msg.message == kSetClipboardMessage) {
        delete reinterpret_cast<std::shared_ptr<ClipboardJob>*>(msg.lParam);
      }
    }
    const std::lock_guard<std::mutex> guard(shared->lock);
    shared->window = nullptr;
    shared->ended = true;
    shared->changed.notify_all();
  }

  std::shared_ptr<ClipboardState> state;
  std::thread thread;
};

}  // namespace

std::unique_ptr<IInputDevice> CreateSystemInputDevice() { return std::make_unique<SystemInputDevice>(); }

}  // namespace VuzErurid::Controller
