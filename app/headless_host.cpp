// The controller and its LAN host without windows: for development, tests and the demo.
// Prints "listening PORT" once phones can connect, "discovery PORT" for the UDP port it announces on, and
// "authcode CODE" whenever a pairing code is shown or renewed. The input line "udpport PORT" moves
// discovery as the settings page would. Stops when standard input closes (natively also on SIGINT or
// SIGTERM).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "base/local_settings.h"
#include "base/stop_request.h"
#include "controller/auth_code.h"
#include "controller/controller.h"
#include "net/socket.h"
#include "store/identity.h"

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

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  const std::vector<std::string> arguments = VuzErurid::ProgramArguments(argc, argv);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--data" && i + 1 < arguments.size()) data = arguments[++i];
  }
  if (data.empty()) {
    std::fprintf(stderr, "usage: headless_host --data DIR\n");
    return 2;
  }
  VuzErurid::PrepareStopRequest();
  sock::Startup();
  // DIR is the data folder itself: the database, the settings file and the GUID file lie in it.
  VuzErurid::UseDataFolder(data);
  // As the program's start-up does: the language in use is remembered (without language libraries the
  // host speaks the fallback language).
  if (VuzErurid::ReadLocalSetting("LastLangCode").empty()) VuzErurid::WriteLocalSetting("LastLangCode", "en");

  ConsoleAuthCodeWindow authWindow;
  CVuzEruridController controller(VuzErurid::GetPcIdentifier());
  controller.SetAuthCodeWindow(&authWindow);
  const int result = controller.Start(VuzErurid::GetDatabasePath());
  if (result != 0) {
    std::fprintf(stderr, "start failed [%d:%d]\n", controller.StartError(), controller.StartErrorDetail());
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
  controller.Stop();
  Say("stopped");
  return 0;
}
