// The controller and its LAN host without the program's windows: for development, tests and the demo.
// The video player controller runs on a window thread of its own (on Windows it finds a running player
// and drives it; natively no player is ever found).
// Prints "listening PORT" once phones can connect, "discovery PORT" for the UDP port it announces on, and
// "authcode CODE" whenever a pairing code is shown or renewed. The input line "udpport PORT" moves
// discovery as the settings page would. Stops when standard input closes (natively also on SIGINT or
// SIGTERM).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/stop_request.h"
#include "controller/auth_code.h"
#include "controller/controller.h"
#include "players/player_platform.h"
#include "players/video_controller.h"
#include "players/window_thread.h"
#include "net/socket.h"
#include "store/digest.h"

using namespace VuzErurid::Controller;

namespace {

std::mutex outputLock;

void Say(const std::string& line) {
  const std::lock_guard<std::mutex> lock(outputLock);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Stands in for the pairing popup: the same code and count-down, printed instead of drawn.
class ConsoleAuthCodeWindow final : public IAuthCodeWindow {
 public:
  ConsoleAuthCodeWindow() : ticker_([this] { Run(); }) {}
  ~ConsoleAuthCodeWindow() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    ticker_.join();
  }

  void SetHandler(IAuthCodeWndHandler* handler) override { handler_ = handler; }
  void Show(bool fixedCodeMode, bool) override {
    state_.Activate(fixedCodeMode);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      visible_ = true;
      ++generation_;
    }
    wake_.notify_all();
    Say("authcode " + state_.Tiles());
  }
  void Hide() override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      visible_ = false;
      ++generation_;
    }
    state_.Deactivate();
    wake_.notify_all();
  }
  bool IsVisible() override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return visible_;
  }
  void NewCode() override {
    state_.NewCode();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++generation_;
    }
    wake_.notify_all();
    Say("authcode " + state_.Tiles());
  }
  std::string CurrentCode() override { return state_.Code(); }

 private:
  // One tick a second while a code counts down; the expiry asks the controller for a new code.
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || (visible_ && state_.Counting()); });
      if (quit_) return;
      const std::uint64_t generation = generation_;
      if (wake_.wait_for(lock, std::chrono::seconds(1), [&] { return quit_ || generation_ != generation; })) continue;
      if (!state_.Tick()) continue;
      lock.unlock();
      if (IAuthCodeWndHandler* h = handler_) {
        h->OnAuthCodeExpired(this);
      } else {
        NewCode();
      }
      lock.lock();
    }
  }

  AuthCodeState state_;
  IAuthCodeWndHandler* handler_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool visible_ = false;
  bool quit_ = false;
  std::uint64_t generation_ = 0;
  std::thread ticker_;
};

// The PC identity: the digest of a random identifier kept in the data folder.
std::string LoadPcId(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "norvale.GUID";
  std::string text;
  std::ifstream(file) >> text;
  if (text.empty()) {
    unsigned char bytes[16];
    StrongRandomBytes(bytes, sizeof bytes);
    text = Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)).substr(0, 32);
    std::ofstream(file) << text;
  }
  return Sha256Hex(text);
}

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) data = argv[++i];
  }
  if (data.empty()) {
    std::fprintf(stderr, "usage: headless_host --data DIR\n");
    return 2;
  }
  VuzErurid::PrepareStopRequest();
  sock::Startup();
  std::error_code ec;
  const std::filesystem::path folder(std::u8string(data.begin(), data.end()));
  std::filesystem::create_directories(folder, ec);

  ConsoleAuthCodeWindow authWindow;
  CVuzEruridController controller(LoadPcId(folder));
  controller.SetAuthCodeWindow(&authWindow);
  namespace Players = VuzErurid::AppController;
  const std::unique_ptr<Players::IPlayerPlatform> platform = Players::CreatePlayerPlatform();
  Players::WindowThread windowThread;
  std::unique_ptr<Players::CZunP2Controller> video;
  windowThread.Invoke([&] { video = std::make_unique<Players::CZunP2Controller>(&controller, *platform, &phonePlatform); });
  controller.SetPlayerControllers(video.get(), nullptr,
                                  [&](const std::function<void()>& work) { windowThread.Invoke(work); });
  // The players leave before the controller that they report to.
  auto dropPlayers = [&] {
    controller.Stop();
    controller.SetPlayerControllers(nullptr, nullptr);
    windowThread.Invoke([&] { video.reset(); });
  };
  const std::u8string database = (folder / "vuzerurid.sqlite").u8string();
  const int result = controller.Start(std::string(database.begin(), database.end()));
  if (result != 0) {
    std::fprintf(stderr, "start failed [%d:%d]\n", controller.StartError(), controller.StartErrorDetail());
    dropPlayers();
    return 1;
  }
  Say("listening " + std::to_string(controller.TcpPort()));
  Say("discovery " + std::to_string(controller.UdpPort()));
  VuzErurid::WaitForStopRequest([&](const std::string& line) {
    if (line.rfind("udpport ", 0) == 0) {
      const long port = std::strtol(line.c_str() + 8, nullptr, 10);
      if (port > 0 && port < 65536) controller.SetUdpPort(static_cast<std::uint16_t>(port));
      Say("discovery " + std::to_string(controller.UdpPort()));
    }
  });
  dropPlayers();
  Say("stopped");
  return 0;
}
