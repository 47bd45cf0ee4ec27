/*
 * Runs a dedicated thread whose Win32 message loop dispatches window messages and also runs posted
 * work. Invoke posts a pointer to a function held on its own stack as a thread message, then
 * blocks until the loop has run it. The constructor returns only once the thread has a message
 * queue; the destructor posts WM_QUIT, which makes GetMessageW return 0, and joins.
 */
#include <windows.h>

#include <future>
#include <thread>

#include "players/window_thread.h"

namespace VuzErurid::AppController {

namespace {
constexpr UINT kInvokeMessage = WM_APP + 0x51;
}

struct WindowThread::Impl {
  std::thread thread;
  DWORD threadId = 0;
};

WindowThread::WindowThread() : impl(std::make_unique<Impl>()) {
  std::promise<DWORD> started;
  impl->thread = std::thread([&started] {
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's message queue exists now
    started.set_value(::GetCurrentThreadId());
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.hwnd == nullptr && msg.message == kInvokeMessage) {
        auto* task = reinterpret_cast<std::function<void()>*>(msg.lParam);
        try {
          (*task)();
        } catch (...) {}
        continue;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  });
  // Waiting here means the queue exists before Invoke or the destructor posts to the thread id.
  impl->threadId = started.get_future().get();
}

WindowThread::~WindowThread() {
  ::PostThreadMessageW(impl->threadId, WM_QUIT, 0, 0);
  if (impl->thread.joinable()) impl->thread.join();
}

void WindowThread::Invoke(const std::function<void()>& work) {
  std::promise<void> done;
  std::function<void()> guarded = [&] {
    try {
      work();
    } catch (...) {}
    done.set_value();
  };
  if (!::PostThreadMessageW(impl->threadId, kInvokeMessage, 0, reinterpret_cast<LPARAM>(&guarded))) return;
  done.get_future().wait();
}

}  // namespace VuzErurid::AppController
