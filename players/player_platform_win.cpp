/*
 * Implements IPlayerPlatform on Win32. A hidden window stores its sink, taken from the creation
 * parameter, in GWLP_USERDATA, and HiddenWindowProc forwards WM_COPYDATA and WM_TIMER to that
 * sink. Window classes are registered once per name under a mutex, because controllers may create
 * windows from several threads. The other methods wrap user32, kernel32 and shell calls almost one
 * to one, converting between UTF-8 and UTF-16 with ToWide and ToUtf8. Times are 64-bit FILETIME
 * values in 100 ns units, so Now() and FileFacts::writeTime can be compared.
 */
#include <windows.h>
#include <shellapi.h>

#include <cwctype>
#include <mutex>
#include <set>
#include <thread>

#include "base/file_version.h"
#include "base/scoped_win.h"
#include "base/text.h"
#include "players/player_platform.h"

namespace VuzErurid::AppController {

namespace {

// The two casts convert between the pointer-sized handle and HWND, so 0 and a null HWND stand for
// the same "no window".
HWND Hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle Handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// WM_NCCREATE is where the sink passed to CreateWindowExW is stored. A message that comes before
// it finds USERDATA still 0 and only reaches DefWindowProcW. Once DestroyHiddenWindow has cleared
// USERDATA, the sink is no longer called.
LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* sink = reinterpret_cast<IPlayerWindowSink*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (sink != nullptr) {
    if (message == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // Only a null COPYDATASTRUCT is dropped; lpData and cbData go on as the sender gave them.
      if (data != nullptr) sink->OnCopyData(data->dwData, data->lpData, data->cbData);
    } else if (message == WM_TIMER) {
      // For WM_TIMER, wParam is the id given to StartTimer.
      sink->OnTimer(wParam);
    }
  }
  // Every message still ends in DefWindowProcW, so the sink's handling never changes the result
  // returned to the sender.
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// Normalizes a path for prefix comparison: it is made absolute, expanded from 8.3 short names
// where the file exists (otherwise the absolute form is kept), and lowercased so letter case does
// not matter. The result is empty when the path cannot be resolved within 32768 characters.
std::wstring FullPath(const std::wstring& path) {
  wchar_t buffer[32768];
  // A result of 32768 or more is the buffer size the path would need, so that case counts as
  // failure.
  const DWORD n = ::GetFullPathNameW(path.c_str(), 32768, buffer, nullptr);
  if (n == 0 || n >= 32768) return {};
  std::wstring full(buffer, n);
  const DWORD m = ::GetLongPathNameW(full.c_str(), buffer, 32768);
  if (m > 0 && m < 32768) full.assign(buffer, m);
  for (wchar_t& c : full) c = static_cast<wchar_t>(std::towlower(c));
  return full;
}

class Win32PlayerPlatform final : public IPlayerPlatform {
 public:
  // Returns 0 when the window cannot be created, including when registering its class failed.
  WindowHandle CreateHiddenWindow(const std::string& className, IPlayerWindowSink* sink) override {
    const std::wstring name = ToWide(className);
    {
      const std::lock_guard<std::mutex> guard(classLock);
      // The set's insert succeeds only the first time a name is seen, so each class name is
      // registered once per platform object.
      if (registered.insert(className).second) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = HiddenWindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = name.c_str();
        ::RegisterClassExW(&wc);
      }
    }
    // WS_POPUP without WS_VISIBLE and with zero size keeps the window unseen. The sink passed as
    // the creation parameter reaches HiddenWindowProc through WM_NCCREATE.
    HWND window = ::CreateWindowExW(WS_EX_TOPMOST, name.c_str(), L"DuvOdedov2", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), sink);
    return Handle(window);
  }
  // On another thread, USERDATA is cleared before WM_CLOSE is posted, so the sink gets no callback
  // between now and the owning thread's default WM_CLOSE handling, which destroys the window.
  void DestroyHiddenWindow(WindowHandle window) override {
    // Windows can only be destroyed by their own thread; from another one, ask it to.
    if (::GetWindowThreadProcessId(Hwnd(window), nullptr) == ::GetCurrentThreadId()) {
      ::DestroyWindow(Hwnd(window));
    } else {
      ::SetWindowLongPtrW(Hwnd(window), GWLP_USERDATA, 0);
      ::PostMessageW(Hwnd(window), WM_CLOSE, 0, 0);
    }
  }
  // A window of 0 means creation failed and is skipped. Calling again with the same window and id
  // replaces the period of the running timer.
  void StartTimer(WindowHandle window, std::uintptr_t id, unsigned periodMs) override {
    if (window != 0) ::SetTimer(Hwnd(window), id, periodMs, nullptr);  // never a thread timer
  }
  void StopTimer(WindowHandle window, std::uintptr_t id) override {
    if (window != 0) ::KillTimer(Hwnd(window), id);
  }

  // A null title matches any title; the first matching top-level window is returned, or 0.
  WindowHandle FindWindowByClass(const std::string& className) override {
    return Handle(::FindWindowW(ToWide(className).c_str(), nullptr));
  }
  bool IsWindow(WindowHandle window) override { return window != 0 && ::IsWindow(Hwnd(window)); }
  // The result is false on time-out, when the target is hung (SMTO_ABORTIFHUNG) or when the handle
  // is invalid. The receiver's reply value is not used.
  bool SendCopyData(WindowHandle to, WindowHandle from, std::uintptr_t tag, const std::string& bytes,
                    unsigned timeoutMs) override {
    COPYDATASTRUCT data{};
    data.dwData = tag;
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = const_cast<char*>(bytes.data());
    DWORD_PTR result = 0;
    // Not SMTO_BLOCK: a reply the player sends back while we wait is still delivered to our windows.
    return ::SendMessageTimeoutW(Hwnd(to), WM_COPYDATA, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&data),
                                 SMTO_NORMAL | SMTO_ABORTIFHUNG, timeoutMs, &result) != 0;
  }
  bool PostMessage(WindowHandle to, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
    return ::PostMessageW(Hwnd(to), message, wParam, lParam) != 0;
  }
  // If the window is gone, its process id stays 0 and nothing happens; a window of the
  // foreground's own process is left alone.
  void BringToFront(WindowHandle window) override {
    DWORD playerProcess = 0;
    DWORD foregroundProcess = 0;
    ::GetWindowThreadProcessId(Hwnd(window), &playerProcess);
    ::GetWindowThreadProcessId(::GetForegroundWindow(), &foregroundProcess);
    if (playerProcess != 0 && playerProcess != foregroundProcess) ::SetForegroundWindow(Hwnd(window));
  }
  // No foreground window (for example, during a switch) counts as not in front.
  bool IsInFront(WindowHandle window) override {
    DWORD playerProcess = 0;
    DWORD foregroundProcess = 0;
    HWND foreground = ::GetForegroundWindow();
    if (foreground == nullptr) return false;
    ::GetWindowThreadProcessId(Hwnd(window), &playerProcess);
    ::GetWindowThreadProcessId(foreground, &foregroundProcess);
    return playerProcess != 0 && playerProcess == foregroundProcess;
  }
  void SetForeground(WindowHandle window) override { ::SetForegroundWindow(Hwnd(window)); }
  // The key code is cut to a byte and the scan code is left 0.
  void KeyEvent(unsigned vk, bool up) override { ::keybd_event(static_cast<BYTE>(vk), 0, up ? KEYEVENTF_KEYUP : 0, 0); }
  bool GetWindowRect(WindowHandle window, Rect& rect) override {
    RECT r;
    if (!::GetWindowRect(Hwnd(window), &r)) return false;
    rect = Rect{r.left, r.top, r.right, r.bottom};
    return true;
  }
  // dmPosition is measured from the primary display's top-left corner. A 1280x1024 display at x
  // 1920 gives {1920, 0, 3200, 1024}. Displays not attached to the desktop are skipped.
  std::vector<Rect> GetDisplayRects() override {
    std::vector<Rect> rects;
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    for (DWORD i = 0; ::EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
      DEVMODEW mode{};
      mode.dmSize = sizeof mode;
      if ((device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) &&
          ::EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
        const int x = mode.dmPosition.x;
        const int y = mode.dmPosition.y;
        rects.push_back(Rect{x, y, x + static_cast<int>(mode.dmPelsWidth), y + static_cast<int>(mode.dmPelsHeight)});
      }
      // The struct is reset, with cb set again, before each index so no fields from the previous
      // device remain; enumeration ends at the first index past the last device.
      device = DISPLAY_DEVICEW{};
      device.cb = sizeof device;
    }
    return rects;
  }

  // With the program named explicitly, the command line is not searched for the executable. The
  // line is passed as a writable buffer because CreateProcessW may modify it.
  bool StartProcess(const std::string& program, const std::string& commandLine) override {
    const std::wstring application = ToWide(program);
    std::wstring line = ToWide(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
      return false;
    }
    // Both handles go into ScopedHandle objects that end at return; the new process is not waited
    // for.
    const ScopedHandle thread(process.hThread);
    const ScopedHandle started(process.hProcess);
    return true;
  }
  // SW_SHOW followed by SW_RESTORE makes a hidden or minimized window visible at its normal size
  // before it is focused.
  bool ShowPlayerWindow(const std::string& className) override {
    HWND window = ::FindWindowW(ToWide(className).c_str(), nullptr);
    if (window == nullptr) return false;
    ::ShowWindow(window, SW_SHOW);
    ::ShowWindow(window, SW_RESTORE);
    ::SetForegroundWindow(window);
    ::SetFocus(window);
    return true;
  }
  // Opens the file with whatever program the shell associates with it; success is not reported.
  void OpenWithShell(const std::string& file) override {
    ::ShellExecuteW(nullptr, L"open", ToWide(file).c_str(), L"", L"", SW_SHOW);
  }
  void Sleep(unsigned ms) override { ::Sleep(ms); }

  // With a unique number of 0, GetTempFileNameW both picks a free "<prefix><hex>.tmp" name and
  // creates the empty file. The result is empty when either call fails.
  std::string CreateTempFile(const std::string& prefix) override {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0) return {};
    if (::GetTempFileNameW(folder, ToWide(prefix).c_str(), 0, name) == 0) return {};
    return ToUtf8(name);
  }
  // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps others out while writing. A
  // short write returns false.
  bool WriteFile(const std::string& path, const std::string& bytes) override {
    const ScopedHandle file(::CreateFileW(ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
  }
  // A directory or an unreadable path counts as not existing.
  FileFacts GetFileFacts(const std::string& path) override {
    FileFacts facts;
    const std::wstring wide = ToWide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return facts;
    }
    facts.exists = true;
    facts.writeTime =
        (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    wchar_t folder[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, folder) != 0) {
      std::wstring temp = FullPath(folder);
      // The trailing backslash keeps "c:\temp2\x" from matching "c:\temp"; requiring a longer path
      // keeps the folder itself from counting as inside it.
      if (!temp.empty() && temp.back() != L'\\') temp.push_back(L'\\');
      const std::wstring full = FullPath(wide);
      facts.inTempFolder = !temp.empty() && full.size() > temp.size() && full.compare(0, temp.size(), temp) == 0;
    }
    return facts;
  }
  bool RemoveFile(const std::string& path) override { return ::DeleteFileW(ToWide(path).c_str()) != FALSE; }
  // A length above MAX_PATH means the buffer was too small. GetTempPathW's result ends in a
  // backslash, so the prefix and "*" are appended directly. Directories are skipped, and no match
  // gives an empty list.
  std::vector<std::string> TempFiles(const std::string& prefix) override {
    std::vector<std::string> found;
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return found;
    const std::wstring base(folder, length);
    WIN32_FIND_DATAW entry;
    const ScopedFindHandle search(::FindFirstFileExW((base + ToWide(prefix) + L"*").c_str(), FindExInfoBasic, &entry,
                                                     FindExSearchNameMatch, nullptr, 0));
    if (!search) return found;
    do {
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) found.push_back(ToUtf8(base + entry.cFileName));
    } while (::FindNextFileW(search.Get(), &entry));
    return found;
  }
  // Read and write sharing lets a file still held open by another process be read. A single
  // ReadFile may return fewer than count bytes, so the string is cut to what was read.
  std::string ReadFileStart(const std::string& path, std::size_t count) override {
    const ScopedHandle file(::CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    std::string bytes(count, '\0');
    DWORD read = 0;
    if (!::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(count), &read, nullptr)) read = 0;
    bytes.resize(read);
    return bytes;
  }
  // A sharing violation means another process holds the file with a share mode that excludes
  // reading. Every other failure, access denied included, is reported as Missing.
  OpenResult ProbeOpen(const std::string& path) override {
    const ScopedHandle file(::CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return ::GetLastError() == ERROR_SHARING_VIOLATION ? OpenResult::Shared : OpenResult::Missing;
    return OpenResult::Opened;
  }
  // UTC time in 100 ns units since 1601, the same scale as GetFileFacts' writeTime.
  std::int64_t Now() override {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  }
  std::string FileVersion(const std::string& path) override { return GetFileVersionString(path); }
  // The first call measures and the second converts. Characters outside the code page become its
  // default character, and an empty path or a failure gives an empty result.
  std::string ToAnsiPath(const std::string& path) override {
    const std::wstring wide = ToWide(path);
    const int n =
        ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string ansi(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), ansi.data(), n, nullptr, nullptr);
    return ansi;
  }

 private:
  // classLock guards registered, the names of the window classes this object has already
  // registered.
  std::mutex classLock;
  std::set<std::string> registered;
};

}  // namespace

// Each call returns a new platform owned by the caller.
std::unique_ptr<IPlayerPlatform> CreatePlayerPlatform() { return std::make_unique<Win32PlayerPlatform>(); }

}  // namespace VuzErurid::AppController
