#pragma once
// A player platform that records what the controllers do and plays the player's part in memory.
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <utility>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "players/app_controller.h"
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
    if (pendingWindow.second > 0 && pendingWindow.first == className && --pendingWindow.second == 0) {
      windows[className] = startedWindow;
    }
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
    // A busy player takes its time over every document.
    if (const int ms = copyDataDelayMs.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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
  bool IsInFront(WindowHandle) override {
    std::lock_guard<std::mutex> g(lock);
    return playerInFront;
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
  bool StartProcess(const std::string& program, const std::string& commandLine) override {
    std::lock_guard<std::mutex> g(lock);
    programs.push_back(program);
    processes.push_back(commandLine);
    if (!startWorks || brokenPrograms.count(program) != 0) return false;
    // The started player's window appears after a few looks (or never).
    if (!startedClass.empty()) pendingWindow = {startedClass, windowAfterLooks};
    return true;
  }
  bool ShowPlayerWindow(const std::string& className) override {
    std::lock_guard<std::mutex> g(lock);
    shown.push_back(className);
    return windows.count(className) != 0;
  }
  void OpenWithShell(const std::string& file) override {
    std::lock_guard<std::mutex> g(lock);
    events.push_back("shell " + file);
  }
  void Sleep(unsigned ms) override {
    std::lock_guard<std::mutex> g(lock);
    slept += ms;
  }
  // Like the system's, the unique name is made as an empty file (always the same name here).
  std::string CreateTempFile(const std::string& prefix) override {
    std::lock_guard<std::mutex> g(lock);
    if (!tempWorks) return {};
    const std::string path = "C:\\Temp\\" + prefix + "1.tmp";
    written[path] = "";
    writtenAt[path] = now;
    return path;
  }
  bool WriteFile(const std::string& path, const std::string& bytes) override {
    std::lock_guard<std::mutex> g(lock);
    if (!writeWorks) return false;
    written[path] = bytes;
    writtenAt[path] = now;
    return true;
  }
  FileFacts GetFileFacts(const std::string& path) override {
    std::lock_guard<std::mutex> g(lock);
    auto it = files.find(path);
    if (it != files.end()) return it->second;
    auto at = writtenAt.find(path);
    if (written.count(path) == 0 || at == writtenAt.end()) return FileFacts{};
    return FileFacts{true, at->second, true};
  }
  bool RemoveFile(const std::string& path) override {
    std::lock_guard<std::mutex> g(lock);
    removed.push_back(path);
    writtenAt.erase(path);
    return written.erase(path) + files.erase(path) > 0;
  }
  std::vector<std::string> TempFiles(const std::string& prefix) override {
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::string> out;
    const std::string start = "C:\\Temp\\" + prefix;
    for (const auto& [path, bytes] : written) {
      if (path.rfind(start, 0) == 0 && path.find('\\', start.size()) == std::string::npos) out.push_back(path);
    }
    return out;
  }
  std::string ReadFileStart(const std::string& path, std::size_t count) override {
    std::lock_guard<std::mutex> g(lock);
    auto it = written.find(path);
    return it == written.end() ? std::string() : it->second.substr(0, count);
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
    programs.clear();
    shown.clear();
    slept = 0;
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
  std::vector<std::string> processes;  // command lines started
  std::vector<std::string> programs;   // the program named with each
  bool startWorks = true;
  std::set<std::string> brokenPrograms;  // programs that cannot be started (a stale path)
  bool tempWorks = true;
  bool writeWorks = true;
  bool playerInFront = true;
  // When set, a started program's window of this class appears at the given look (0: never).
  std::string startedClass;
  int windowAfterLooks = 0;
  WindowHandle startedWindow = 0x4321;
  std::pair<std::string, int> pendingWindow{"", 0};
  unsigned slept = 0;
  std::vector<std::string> shown;  // classes asked to be shown
  std::map<std::string, std::string> written;
  std::map<std::string, std::int64_t> writtenAt;  // the time each written file was last written
  std::vector<std::string> removed;
  std::map<std::string, FileFacts> files;
  std::map<std::string, std::string> versions;  // program path -> FileVersion text
  std::vector<Rect> displays;
  Rect windowRect;
  std::int64_t now = 0;
  std::atomic<int> copyDataDelayMs{0};
  int lookups = 0;
};

// Every report of a player controller, as a line.
class RecordingHandler final : public IAppControllerEventHandler {
 public:
  void OnStarted(bool running, IAppController*) override { Add(running ? "started running" : "started absent"); }
  void SendJson(const std::string& text, IAppController*) override { Add(text); }
  void SendFile(const std::string& text, const std::string& path, const std::string& binid, bool deleteAfter,
                const std::string& targetApp, IAppController*) override {
    Add("file " + path + " " + binid + (deleteAfter ? " delete " : " keep ") + targetApp + " " + text);
  }
  void OnPlayerRunning(IAppController*) override { Add("running"); }
  void OnPlayerClosed(IAppController*) override { Add("closed"); }
  void OnBeforeFullscreen(IAppController*) override { Add("before fullscreen"); }
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back(s);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> g(lock);
    return std::exchange(calls, {});
  }
  std::mutex lock;
  std::vector<std::string> calls;
};

// Checks what one command sent: `action` as the one document, from the controller's hidden window to the
// player's window with the players' tag and a closing NUL unit; or nothing at all when `action` is nullptr.
// Returns the document sent (nullptr when there is none to look at further).
inline const FakePlatform::Sent* ExpectOneAction(FakePlatform& platform, const char* action, WindowHandle player,
                                                 WindowHandle hidden, const std::string& what) {
  const std::vector<std::string> actions = platform.Actions();
  if (action == nullptr) {
    EXPECT_TRUE(actions.empty()) << what;
    return nullptr;
  }
  EXPECT_EQ(actions.size(), 1u) << what;
  if (actions.size() != 1) return nullptr;
  EXPECT_EQ(actions[0], action) << what;
  const FakePlatform::Sent& sent = platform.sent[0];
  EXPECT_EQ(sent.to, player) << what;
  EXPECT_EQ(sent.from, hidden) << what;
  EXPECT_EQ(sent.tag, 0x50001F40u) << what;
  EXPECT_TRUE(sent.terminated) << what;
  return &sent;
}

}  // namespace VuzErurid::AppController::Testing
