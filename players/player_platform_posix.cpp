// Natively no player runs: no window is ever found and nothing is sent. The headless host and the
// controller's tests run the same logic as on Windows, with the players simply absent.
#include <chrono>
#include <thread>

#include "players/player_platform.h"

namespace VuzErurid::AppController {

namespace {

// Every call reports that nothing exists or succeeded: no window (handle 0), no process, no file
// and no display. Callers therefore always take their not-running or not-installed paths.
class NoPlayersPlatform final : public IPlayerPlatform {
 public:
  // No window is made, so the sink passed in is never called back and no timer ever fires.
  WindowHandle CreateHiddenWindow(const std::string&, IPlayerWindowSink*) override { return 0; }
  void DestroyHiddenWindow(WindowHandle) override {}
  void StartTimer(WindowHandle, std::uintptr_t, unsigned) override {}
  void StopTimer(WindowHandle, std::uintptr_t) override {}
  WindowHandle FindWindowByClass(const std::string&) override { return 0; }
  bool IsWindow(WindowHandle) override { return false; }
  bool SendCopyData(WindowHandle, WindowHandle, std::uintptr_t, const std::string&, unsigned) override { return false; }
  bool PostMessage(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) override { return false; }
  void BringToFront(WindowHandle) override {}
  bool IsInFront(WindowHandle) override { return false; }
  void SetForeground(WindowHandle) override {}
  void KeyEvent(unsigned, bool) override {}
  bool GetWindowRect(WindowHandle, Rect&) override { return false; }
  std::vector<Rect> GetDisplayRects() override { return {}; }
  bool StartProcess(const std::string&, const std::string&) override { return false; }
  bool ShowPlayerWindow(const std::string&) override { return false; }
  void OpenWithShell(const std::string&) override {}
  // Unlike the other calls, Sleep really waits, so a caller that polls in a loop spends real time
  // between its looks.
  void Sleep(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  std::string CreateTempFile(const std::string&) override { return {}; }
  bool WriteFile(const std::string&, const std::string&) override { return false; }
  FileFacts GetFileFacts(const std::string&) override { return {}; }
  bool RemoveFile(const std::string&) override { return false; }
  std::vector<std::string> TempFiles(const std::string&) override { return {}; }
  std::string ReadFileStart(const std::string&, std::size_t) override { return {}; }
  // The result is Missing and never Shared, so no file is ever treated as held open by a player.
  OpenResult ProbeOpen(const std::string&) override { return OpenResult::Missing; }
  // The clock stands at 0, and every file reports exists false with writeTime 0, so age
  // comparisons never see time pass.
  std::int64_t Now() override { return 0; }
  std::string FileVersion(const std::string&) override { return {}; }
  // This is the only call that passes its input through: the path is kept byte for byte, as if the
  // code page spelled it the same way.
  std::string ToAnsiPath(const std::string& path) override { return path; }
};

}  // namespace

// Each call returns a new platform, owned by the caller.
std::unique_ptr<IPlayerPlatform> CreatePlayerPlatform() { return std::make_unique<NoPlayersPlatform>(); }

}  // namespace VuzErurid::AppController
