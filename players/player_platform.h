#pragma once
// Everything the player controllers need from Windows, behind one narrow interface: their hidden
// windows and timers, the players' windows, WM_COPYDATA with a time-out, keys, displays, processes and
// files. Windows has the real one; natively no player ever runs; tests use a recording fake.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/virtual_keys.h"

namespace VuzErurid::AppController {

using WindowHandle = std::uintptr_t;  // a window handle, pointer-sized; 0 is none

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Rect&) const = default;
};

// What the hidden window of a controller receives.
class IPlayerWindowSink {
 public:
  // WM_COPYDATA: `data` and `size` as the sender gave them (data may be null, size anything).
  virtual void OnCopyData(std::uintptr_t tag, const void* data, std::size_t size) = 0;
  virtual void OnTimer(std::uintptr_t id) = 0;

 protected:
  ~IPlayerWindowSink() = default;
};

enum class OpenResult { Opened, Missing, Shared };

struct FileFacts {
  bool exists = false;
  std::int64_t writeTime = 0;  // in units of 100 ns, comparable with Now()
  bool inTempFolder = false;   // directly or below the user's temporary folder
};

constexpr unsigned WM_CLOSE_MESSAGE = 0x0010;
constexpr unsigned WM_COMMAND_MESSAGE = 0x0111;

class IPlayerPlatform {
 public:
  virtual ~IPlayerPlatform() = default;

  // The controller's hidden window (on the calling thread, which must run a message loop).
  virtual WindowHandle CreateHiddenWindow(const std::string& className, IPlayerWindowSink* sink) = 0;
  virtual void DestroyHiddenWindow(WindowHandle window) = 0;
  virtual void StartTimer(WindowHandle window, std::uintptr_t id, unsigned periodMs) = 0;
  virtual void StopTimer(WindowHandle window, std::uintptr_t id) = 0;

  // A top-level window of that class, any title; 0 when none.
  virtual WindowHandle FindWindowByClass(const std::string& className) = 0;
  virtual bool IsWindow(WindowHandle window) = 0;
  // WM_COPYDATA sent to `to` with wParam `from`; `bytes` is lpData with cbData = its size. Waits at most
  // timeoutMs; false when the window did not take the message in time.
  virtual bool SendCopyData(WindowHandle to, WindowHandle from, std::uintptr_t tag, const std::string& bytes,
                            unsigned timeoutMs) = 0;
  virtual bool PostMessage(WindowHandle to, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  // SetForegroundWindow when the window's process differs from the foreground window's.
  virtual void BringToFront(WindowHandle window) = 0;
  // True when the window in front belongs to the same process as this window.
  virtual bool IsInFront(WindowHandle window) = 0;
  virtual void SetForeground(WindowHandle window) = 0;
  virtual void KeyEvent(unsigned vk, bool up) = 0;
  virtual bool GetWindowRect(WindowHandle window, Rect& rect) = 0;
  // Rectangles of the displays attached to the desktop, in enumeration order.
  virtual std::vector<Rect> GetDisplayRects() = 0;

  // Starts the program with that command line (its first argument names the program again); false when it
  // could not be started. Does not wait for it.
  virtual bool StartProcess(const std::string& program, const std::string& commandLine) = 0;
  // Shows, restores and focuses the window of that class; false when there is none.
  virtual bool ShowPlayerWindow(const std::string& className) = 0;
  virtual void OpenWithShell(const std::string& file) = 0;
  virtual void Sleep(unsigned ms) = 0;

  // Files: a new uniquely named empty file in the temporary folder; facts; an open probe.
  virtual std::string CreateTempFile(const std::string& prefix) = 0;
  virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
  virtual FileFacts GetFileFacts(const std::string& path) = 0;
  // Deletes a file; false when it is not there or cannot be deleted (a player still has it open).
  virtual bool RemoveFile(const std::string& path) = 0;
  // The files directly in the temporary folder whose names start with `prefix`, as full paths.
  virtual std::vector<std::string> TempFiles(const std::string& prefix) = 0;
  // The first bytes of a file (at most `count`); empty when it cannot be read.
  virtual std::string ReadFileStart(const std::string& path, std::size_t count) = 0;
  virtual OpenResult ProbeOpen(const std::string& path) = 0;
  // The current time in the units of FileFacts::writeTime.
  virtual std::int64_t Now() = 0;
  // The "FileVersion" text of a program file; empty when it has none.
  virtual std::string FileVersion(const std::string& path) = 0;
  // A path as the ANSI code page spells it (the file identifier is made from those bytes).
  virtual std::string ToAnsiPath(const std::string& path) = 0;
};

// The platform of this build: real on Windows; natively one in which no player window ever exists.
std::unique_ptr<IPlayerPlatform> CreatePlayerPlatform();

}  // namespace VuzErurid::AppController
