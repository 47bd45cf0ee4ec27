// The controller started and stopped again and again while everything that reaches its hosts and database
// from threads of its own is busy: a phone's session through the local host, the power count-down and
// its ticker, a player that takes its time over every command, and the player's replies arriving on its
// window thread. Run under ThreadSanitizer and AddressSanitizer, a race or a use after free in the stop
// order shows here.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "controller/controller.h"
#include "controller/pc_commands.h"
#include "controller_fakes.h"
#include "net/frame.h"
#include "net/remote_packet.h"
#include "pc_fakes.h"
#include "players/video_controller.h"
#include "players/window_thread.h"
#include "players_fake_platform.h"
#include "store/remote_database.h"

namespace VuzErurid::Controller {
namespace {

using namespace std::chrono_literals;
using AppController::Testing::FakePlatform;
using Testing::LoopbackOnly;

constexpr const char* kPhone = "stress-phone";

// Nothing is asked of the outside world: the relay client stays offline.
RelayServices Offline() {
  RelayServices services;
  services.internetAvailable = [] { return false; };
  services.findRelay = [](std::string&, std::uint16_t&) { return false; };
  return services;
}

bool SendText(SocketHandle s, const std::string& text) {
  unsigned char header[kFrameHeaderSize];
  EncodeFrameHeader(static_cast<std::uint32_t>(text.size()), MSG_TYPE_JSON, header);
  bool lost = false;
  int error = 0;
  const std::string frame = std::string(reinterpret_cast<const char*>(header), sizeof header) + text;
  return SendAll(s, frame.data(), frame.size(), lost, error) == static_cast<long>(frame.size());
}

// The phone: logs in as a known phone, then keeps the count-down and the player busy until the PC
// closes the connection; a second thread reads whatever the PC sends.
class Phone {
 public:
  explicit Phone(std::uint16_t port) {
    socket = sock::CreateTcp();
    if (!sock::ConnectWithin(socket, sock::kLoopback, port, 3000)) return;
    reader = std::thread([this] {
      char piece[65536];
      for (;;) {
        if (sock::WaitReadable(socket, 100) < 0) break;
        const long n = sock::Recv(socket, piece, sizeof piece);
        if (n == 0 || (n < 0 && sock::Classify(sock::LastError()) != SockError::WouldBlock)) break;
        if (n > 0) received += n;
        if (done.load()) break;
      }
    });
    writer = std::thread([this] {
      if (!SendText(socket, std::string(R"({"cmd":"login","udid":")") + kPhone +
                                R"(","name":"Stress","platform":"android","protocolver":"1.6"})")) {
        return;
      }
      for (int i = 0; !done.load(); ++i) {
        const char* command = i % 3 == 0   ? R"({"cmd":"poweroff","targetapp":"vuzerurid"})"
                              : i % 3 == 1 ? R"({"cmd":"play","targetapp":"direziraz"})"
                                           : R"({"cmd":"ping","param":{"pingid":"1"}})";
        if (!SendText(socket, command)) break;
        std::this_thread::sleep_for(20ms);
      }
    });
  }
  ~Phone() {
    done = true;
    sock::Interrupt(socket);
    if (writer.joinable()) writer.join();
    if (reader.joinable()) reader.join();
    sock::Close(socket);
  }
  std::atomic<long> received{0};

 private:
  SocketHandle socket = kInvalidSocket;
  std::atomic<bool> done{false};
  std::thread reader;
  std::thread writer;
};

TEST(ControllerStop, StartAndStopWhileSessionCountDownAndPlayerAreBusy) {
  const std::string path = ::testing::TempDir() + "duv_stop_stress.sqlite";
  std::remove(path.c_str());
  {
    RemoteDatabase db;
    ASSERT_TRUE(db.Open(path));
    db.CreateTables();
    db.InsertVersionRow();
    ASSERT_TRUE(db.AddAuthDevice(kPhone, "Stress", false));
  }
  sock::Startup();

  FakePlatform platform;
  platform.windows["DirEzirazPlus64_2.x"] = 0x5151;  // the video player runs
  platform.copyDataDelayMs = 30;                     // and takes its time over every document
  AppController::WindowThread windowThread;
  std::unique_ptr<AppController::CZunP2Controller> video;
  windowThread.Invoke([&] { video = std::make_unique<AppController::CZunP2Controller>(nullptr, platform, nullptr); });

  CVuzEruridController controller("pcid");
  controller.SetDiscoveryNetwork(LoopbackOnly());
  controller.SetRelayServices(Offline());
  controller.SetPlayerControllers(video.get(), nullptr,
                                  [&](const std::function<void()>& work) { windowThread.Invoke(work); });
  Testing::EventLog log;
  Testing::RecordingPower power(log);
  Testing::MemoryFolders folders;
  PcCommandParts parts;
  parts.power = &power;
  parts.powerWindow = &power;
  parts.folders = &folders;
  CPcCommands commands(controller, parts);

  // The player answers all the while, on its window thread, as a real player's WM_COPYDATA arrives.
  std::atomic<bool> replying{true};
  std::thread replies([&] {
    const std::string reply = AppController::DocumentBytes(
        "<direziraz><result command=\"getstate\"><state>play</state><title>t</title></result></direziraz>");
    while (replying.load()) {
      windowThread.Invoke([&] {
        video->OnCopyData(AppController::PLAYER_COPYDATA_TAG, reply.data(), reply.size());
        video->OnTimer(AppController::POLL_TIMER_VIDEO);
      });
      std::this_thread::sleep_for(5ms);
    }
  });

  std::mt19937 random(20261214);
  constexpr int kCycles = 8;
  int countdowns = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    ASSERT_EQ(controller.Start(path), 0) << "cycle " << cycle << " detail " << controller.StartErrorDetail();
    {
      Phone phone(controller.TcpPort());
      const auto until = std::chrono::steady_clock::now() + 5s;
      while (!(controller.IsSessionOpen() && commands.Power().IsPowerWndVisible()) &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
      }
      EXPECT_TRUE(controller.IsSessionOpen()) << "cycle " << cycle;
      if (commands.Power().IsPowerWndVisible()) ++countdowns;
      // Stop at a different moment of the count-down's second each time.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1200)(random)));
      controller.Stop();
      EXPECT_FALSE(controller.IsSessionOpen());
      EXPECT_EQ(video->eventHandler.load(), nullptr) << "replies after the stop would reach a stopped controller";
    }
    commands.Power().CancelCountdown();
  }
  EXPECT_EQ(countdowns, kCycles) << "every cycle stops with the count-down running";
  EXPECT_GT(platform.sent.size(), 0u) << "the player was kept busy";
  replying = false;
  replies.join();
  controller.SetPlayerControllers(nullptr, nullptr);
  windowThread.Invoke([&] { video.reset(); });
  std::remove(path.c_str());
}

}  // namespace
}  // namespace VuzErurid::Controller
