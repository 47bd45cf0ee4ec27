// The system's input device under Wine: the clipboard that a phone's paste goes through. Another program
// that keeps the clipboard open, or a previous clipboard owner that no longer answers, must cost the paste
// only: the call comes back, the paste is dropped, and the device still goes away.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/text.h"
#include "controller/input.h"

using VuzErurid::Controller::CreateSystemInputDevice;
using VuzErurid::Controller::IInputDevice;

namespace {

// Far beyond any bounded wait of the device: a call still running then has hung.
constexpr auto kHung = std::chrono::seconds(60);

std::wstring ClipboardText() {
  std::wstring text;
  if (!::OpenClipboard(nullptr)) return L"<not opened>";
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
      text = p;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

// A window on a thread of its own that does something with the clipboard and then stops answering its
// messages until released.
class ClipboardHolder {
 public:
  // keepOpen: the clipboard stays open; otherwise the window becomes its owner and its thread stops
  // pumping messages.
  explicit ClipboardHolder(bool keepOpen) : thread([this, keepOpen] { Run(keepOpen); }) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return ready; });
  }
  ~ClipboardHolder() {
    Release();
    thread.join();
  }
  void Release() {
    {
      const std::lock_guard<std::mutex> guard(lock);
      released = true;
    }
    changed.notify_all();
  }
  bool holds = false;

 private:
  void Run(bool keepOpen) {
    HWND window = ::CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    bool ok = window != nullptr && ::OpenClipboard(window);
    if (ok && !keepOpen) {
      ok = ::EmptyClipboard() != FALSE;
      const wchar_t text[] = L"held";
      HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof text);
      if (block != nullptr) {
        std::memcpy(::GlobalLock(block), text, sizeof text);
        ::GlobalUnlock(block);
        ok = ok && ::SetClipboardData(CF_UNICODETEXT, block) != nullptr;
      }
      ::CloseClipboard();
    }
    {
      const std::lock_guard<std::mutex> guard(lock);
      holds = ok;
      ready = true;
    }
    changed.notify_all();
    {
      // Hung: no message of this thread is answered until the test lets it go.
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return released; });
    }
    if (keepOpen && ok) ::CloseClipboard();
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::DestroyWindow(window);
  }

  std::mutex lock;
  std::condition_variable changed;
  bool ready = false;
  bool released = false;
  std::thread thread;
};

// Runs the paste on a thread of its own; false when it has not come back in kHung.
bool PasteReturns(IInputDevice& device, const std::string& text, bool& result) {
  auto call = std::async(std::launch::async, [&device, text] { return device.SetClipboardText(text); });
  if (call.wait_for(kHung) != std::future_status::ready) {
    // Let the call finish before the test's objects go, then report the hang.
    call.wait();
    return false;
  }
  result = call.get();
  return true;
}

}  // namespace

TEST(SystemClipboard, PutsTheTextOnTheClipboard) {
  const auto device = CreateSystemInputDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->SetClipboardText("h\xC3\xA9llo\r\nw\xC3\xB6rld"));
  EXPECT_EQ(ClipboardText(), L"h\u00E9llo\r\nw\u00F6rld");
}

TEST(SystemClipboard, APasteIsDroppedWhileAnotherProgramKeepsTheClipboardOpen) {
  const auto device = CreateSystemInputDevice();
  ASSERT_NE(device, nullptr);
  {
    ClipboardHolder holder(true);
    ASSERT_TRUE(holder.holds);
    bool result = true;
    ASSERT_TRUE(PasteReturns(*device, "dropped", result)) << "the paste waited for the clipboard without end";
    EXPECT_FALSE(result);
  }
  // Free again: the next paste goes through.
  EXPECT_TRUE(device->SetClipboardText("next"));
  EXPECT_EQ(ClipboardText(), L"next");
}

TEST(SystemClipboard, APasteWaitsForAProgramThatHasTheClipboardOpenForAMoment) {
  const auto device = CreateSystemInputDevice();
  ASSERT_NE(device, nullptr);
  ClipboardHolder holder(true);
  ASSERT_TRUE(holder.holds);
  auto call = std::async(std::launch::async, [&device] { return device->SetClipboardText("after a moment"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  holder.Release();
  ASSERT_EQ(call.wait_for(kHung), std::future_status::ready);
  EXPECT_TRUE(call.get());
  EXPECT_EQ(ClipboardText(), L"after a moment");
}

TEST(SystemClipboard, AHungPreviousOwnerHoldsUpNeitherThePasteNorTheExit) {
  auto device = CreateSystemInputDevice();
  ASSERT_NE(device, nullptr);
  ClipboardHolder holder(false);
  ASSERT_TRUE(holder.holds);
  bool result = false;
  ASSERT_TRUE(PasteReturns(*device, "first", result)) << "the paste waited on the hung owner without end";
  // A second paste while the first may still wait on the owner comes back too.
  ASSERT_TRUE(PasteReturns(*device, "second", result));
  auto gone = std::async(std::launch::async, [&device] { device.reset(); });
  const bool ended = gone.wait_for(kHung) == std::future_status::ready;
  holder.Release();
  gone.wait();
  EXPECT_TRUE(ended) << "the device's end waited on the hung owner";
}
