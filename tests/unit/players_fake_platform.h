#pragma once
// A player platform that records what the controllers do and plays the player's part in memory.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "players/player_platform.h"

namespace VuzErurid::AppController::Testing {

class FakePlatform final : public IPlayerPlatform {
 public:
  struct Sent {
    WindowHandle to;
    WindowHandle from;
    std::uintptr_t tag;
    std::string document;  // the UTF-16 bytes read back as UTF-8
    std::size_t bytes;     // cbData
    bool terminated;       // the last two bytes are a NUL unit
  };

  WindowHandle CreateHiddenWindow(const std::string& className, IPlayerWindowSink*) override {
    std::lock_guard<std::mutex> g(lock);
    hiddenClasses.push_back(className);
    return 0x7000 + hiddenClasses.size();
  }
  void DestroyHiddenWindow(WindowHandle) override {}
  void StartTimer(WindowHandle, std::uintptr_t id, unsigned periodMs) override {
    std::lock_guard<std::mutex> g(lock);
    timers[id] = periodMs;
  }
  void StopTimer(WindowHandle, std::uintptr_t id) override {
    std::lock_guard<std::mutex> g(lock);
    timers.erase(id);
  }
  WindowHandle FindWindowByClass(const std::string& className) override {
    std::lock_guard<std::mutex> g(lock);
    ++lookups;
    auto it = windows.find(className);
    return it == windows.end() ? 0 : it->second;
  }
  bool IsWindow(WindowHandle window) override {
    std::lock_guard<std::mutex> g(lock);
    for (const auto& w : windows) {
      if (w.second == window) return true;
    }
    return false;
  }
  bool SendCopyData(WindowHandle to, WindowHandle from, std::uintptr_t tag, const std::string& bytes,
                    unsigned) override {
    std::lock_guard<std::mutex> g(lock);
    const bool terminated = bytes.size() >= 2 && bytes[bytes.size() - 1] == '\0' && bytes[bytes.size() - 2] == '\0';
    sent.push_back(Sent{to, from, tag, Utf16LeToUtf8(bytes.data(), bytes.size()), bytes.size(), terminated});
    events.push_back("send");
    return true;
  }
  bool PostMessage(WindowHandle to, unsigned message, std::uintptr_t wParam, std::intptr_t) override {
    std::lock_guard<std::mutex> g(lock);
    posted.push_back({to, message, wParam});
    return true;
  }
  void BringToFront(WindowHandle) override {
    std::lock_guard<std::mutex> g(lock);
    events.push_back("front");
  }
  void SetForeground(WindowHandle) override {
    std::lock_guard<std::mutex> g(lock);
    events.push_back("foreground");
  }
  void KeyEvent(unsigned vk, bool up) override {
    std::lock_guard<std::mutex> g(lock);
    events.push_back((up ? "up " : "down ") + std::to_string(vk));
  }
  bool GetWindowRect(WindowHandle, Rect& rect) override {
    rect = windowRect;
    return true;
  }
  std::vector<Rect> GetDisplayRects() override { return displays; }
  bool StartProcess(const std::string& commandLine, unsigned) override {
    std::lock_guard<std::mutex> g(lock);
    processes.push_back(commandLine);
    return true;
  }
  bool ShowPlayerWindow(const std::string&) override { return false; }
  void OpenWithShell(const std::string& file) override {
    std::lock_guard<std::mutex> g(lock);
    events.push_back("shell " + file);
  }
  void Sleep(unsigned) override {}
  std::string CreateTempFile(const std::string& prefix) override { return "C:\\Temp\\" + prefix + "1.tmp"; }
  bool WriteFile(const std::string& path, const std::string& bytes) override {
    std::lock_guard<std::mutex> g(lock);
    written[path] = bytes;
    return true;
  }
  FileFacts GetFileFacts(const std::string& path) override {
    std::lock_guard<std::mutex> g(lock);
    auto it = files.find(path);
    return it == files.end() ? FileFacts{} : it->second;
  }
  OpenResult ProbeOpen(const std::string& path) override {
    std::lock_guard<std::mutex> g(lock);
    return files.count(path) != 0 ? OpenResult::Opened : OpenResult::Missing;
  }
  std::int64_t Now() override { return now; }
  std::string FileVersion(const std::string& path) override {
    std::lock_guard<std::mutex> g(lock);
    auto it = versions.find(path);
    return it == versions.end() ? std::string() : it->second;
  }
  std::string ToAnsiPath(const std::string& path) override { return path; }

  // The action lines of the documents sent so far (the lines between the root's opening and closing).
  std::vector<std::string> Actions() {
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::string> out;
    for (const Sent& s : sent) {
      const std::size_t start = s.document.find("\">\n");
      const std::size_t end = s.document.rfind("\n</");
      out.push_back(start == std::string::npos || end == std::string::npos || end < start + 3
                        ? s.document
                        : s.document.substr(start + 3, end - start - 3));
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock);
    sent.clear();
    posted.clear();
    events.clear();
    processes.clear();
  }

  struct Posted {
    WindowHandle to;
    unsigned message;
    std::uintptr_t wParam;
  };
  std::mutex lock;
  std::map<std::string, WindowHandle> windows;  // class -> window
  std::map<std::uintptr_t, unsigned> timers;
  std::vector<std::string> hiddenClasses;
  std::vector<Sent> sent;
  std::vector<Posted> posted;
  std::vector<std::string> events;
  std::vector<std::string> processes;
  std::map<std::string, std::string> written;
  std::map<std::string, FileFacts> files;
  std::map<std::string, std::string> versions;  // program path -> FileVersion text
  std::vector<Rect> displays;
  Rect windowRect;
  std::int64_t now = 0;
  int lookups = 0;
};

}  // namespace VuzErurid::AppController::Testing
