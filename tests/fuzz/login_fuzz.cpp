// A connection's frames against the controller's login dialogue, then (when the login succeeds) against
// its session. The controller is real, with its database in a temporary folder; a scripted host hands it
// the frames one by one and reports the connection lost when they run out; the pairing popup shows the
// code "1234".
//
// After every connection the controller is idle again, the popup is hidden and no session is open; every
// reply is a login reply with a known result code; the login succeeds exactly when its last reply says
// "0"; and a phone that was not paired before gets in only after it sent the right code.
//
// Input: frames, each one type byte, a two-byte big-endian length (cut to what is left) and the payload.
//
// The controller listens on TCP and UDP: the target runs only inside a private network namespace
// (./x fuzz makes one) and refuses to start where any other interface than loopback exists.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../unit/controller_fakes.h"
#include "../unit/private_network.h"
#include "controller/controller.h"
#include "fuzz_check.h"
#include "net/frame.h"
#include "net/remote_packet.h"

using namespace VuzErurid::Controller;
using namespace VuzErurid::Controller::Testing;

namespace {

struct Frame {
  std::uint8_t type;
  std::string payload;
};

// A connection whose phone sends the scripted frames and then leaves.
class ScriptedHost final : public QuietHost {
 public:
  explicit ScriptedHost(std::deque<Frame> frames) : frames(std::move(frames)) {}

  bool ReceiveRaw(SocketHandle, std::atomic<bool>& disconnected, std::atomic<bool>&, std::uint8_t& type,
                  std::string& payload, int) override {
    if (frames.empty()) {
      disconnected = true;
      return false;
    }
    type = frames.front().type;
    payload = std::move(frames.front().payload);
    frames.pop_front();
    return true;
  }
  // ReceiveText is the host's own: the payload up to its first NUL.
  bool SendTo(SocketHandle, std::uint8_t type, const std::string& text) override {
    FUZZ_CHECK(type == MSG_TYPE_JSON);
    replies.push_back(text);
    return true;
  }
  bool QueueMessage(std::uint8_t, const std::string& text) override {
    FUZZ_CHECK(!text.empty());
    return true;
  }

  std::deque<Frame> frames;
  std::vector<std::string> replies;
};

class IgnoringCommands final : public ICommandHandlers {
 public:
  void OnNavi(const RemotePacket& p, CVuzEruridHost*) override { FUZZ_CHECK(p.cmd == "navi"); }
  void OnSearch(const RemotePacket& p) override { FUZZ_CHECK(p.cmd == "search"); }
  void OnSearchCancel(const RemotePacket& p) override { FUZZ_CHECK(p.cmd == "searchcancel"); }
  void OnMouse(const RemotePacket& p) override { FUZZ_CHECK(p.cmd == "mouse"); }
  void OnKeyboard(const RemotePacket& p) override { FUZZ_CHECK(p.cmd == "keyboard"); }
  void OnPowerCommand(const RemotePacket& p) override {
    FUZZ_CHECK(p.cmd == "poweroff" || p.cmd == "sleep" || p.cmd == "reboot");
  }
  void OnExeTimer(const RemotePacket& p) override { FUZZ_CHECK(p.cmd == "exetimer"); }
};

// Owned through a pointer, so that it can be replaced; final, so that deleting it is plainly right.
struct FuzzController final : CVuzEruridController {
  using CVuzEruridController::CVuzEruridController;
};

std::string folder;
CodeWindow window;
IgnoringCommands commands;
std::unique_ptr<FuzzController> controller;
std::unique_ptr<RemoteDatabase> paired;  // a second connection to the controller's database, for the checks
int restarts = 0;                        // how often the pairing pause was lifted, reported at exit

void StartController() {
  if (controller) controller->Stop();
  controller = std::make_unique<FuzzController>("fuzz-pc");
  controller->SetDiscoveryNetwork(LoopbackOnly());  // announces nowhere
  controller->SetAuthCodeWindow(&window);
  controller->SetCommandHandlers(&commands);
  // The pairing guard is kept in memory here, not in the settings file of whoever runs the fuzzer.
  controller->SetPairingGuardStore({[] { return std::string(); }, [](const std::string&) {}});
  controller->SetWatchNetwork(false);
  FUZZ_CHECK(controller->Start(folder + "/db.sqlite") == 0);
}

void RemoveFolder() {
  std::fprintf(stderr, "login_fuzz: pairing resumed %d times after a pause\n", restarts);
  controller.reset();
  paired.reset();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

std::deque<Frame> Frames(const std::uint8_t* data, std::size_t size) {
  std::deque<Frame> frames;
  std::size_t at = 0;
  while (size - at >= 3) {
    const std::uint8_t type = data[at];
    std::size_t length = (std::size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    length = std::min(length, size - at);
    frames.push_back({type, std::string(reinterpret_cast<const char*>(data + at), length)});
    at += length;
  }
  return frames;
}

int ResultCode(const std::string& reply) {
  RemotePacket p;
  FUZZ_CHECK(p.Parse(reply));
  FUZZ_CHECK(p.cmd == "login");
  const std::string code = p.GetValue("resultcode");
  FUZZ_CHECK(code.size() == 1 && code[0] >= '0' && code[0] <= '7');
  FUZZ_CHECK(p.GetValue("resultmsg") == ResultMessage(code[0] - '0'));
  return code[0] - '0';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!OnlyLoopback()) {
    std::fprintf(stderr, "login_fuzz listens on the network: run it in a private network namespace (./x fuzz)\n");
    std::exit(2);
  }
  char pattern[] = "/tmp/duv-login-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern) != nullptr);
  folder = pattern;
  std::atexit(RemoveFolder);
  StartController();
  paired = std::make_unique<RemoteDatabase>();
  FUZZ_CHECK(paired->Open(folder + "/db.sqlite"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScriptedHost host(Frames(data, size));
  // Who the first message says the phone is, and whether it may pair without a code.
  RemotePacket first;
  bool knownBefore = false;
  bool rightCodeSent = false;
  if (!host.frames.empty()) {
    if (first.Parse(host.frames.front().payload.c_str()) && !first.GetValue("udid").empty()) {
      knownBefore = paired->IsAuthDevice(first.GetValue("udid"));
    }
    for (std::size_t i = 1; i < host.frames.size(); ++i) {
      RemotePacket answer;
      rightCodeSent =
          rightCodeSent || (host.frames[i].type == MSG_TYPE_JSON && answer.Parse(host.frames[i].payload.c_str()) &&
                            answer.cmd == "auth" && answer.GetValue("authcode") == "1234");
    }
  }

  std::atomic<bool> disconnected{false};
  std::atomic<bool> guestLeft{false};
  FUZZ_CHECK(controller->IsIdle());
  const bool loggedIn = controller->OnLogin(7, disconnected, guestLeft, &host, nullptr, 0);
  std::vector<int> codes;
  for (const std::string& reply : host.replies) codes.push_back(ResultCode(reply));
  FUZZ_CHECK(loggedIn == (!codes.empty() && codes.back() == 0));
  // Ten wrong codes (or five failed pairings) pause pairing (the first reply is then "Auth Fail"): the
  // user's resume keeps pairing reachable for the next inputs.
  const bool pairingBlocked = !codes.empty() && codes.front() == 4;
  if (loggedIn && first.cmd == "login") FUZZ_CHECK(knownBefore || rightCodeSent);

  if (loggedIn) {
    controller->OnConnected(&host);
    FUZZ_CHECK(controller->IsSessionOpen());
    while (!host.frames.empty()) {
      Frame f = std::move(host.frames.front());
      host.frames.pop_front();
      controller->OnReceiveString(f.type, f.payload.c_str(), &host);
    }
    controller->OnDisconnected(&host);
  }
  FUZZ_CHECK(controller->IsIdle());
  FUZZ_CHECK(!controller->IsSessionOpen());
  FUZZ_CHECK(!window.IsVisible());
  if (pairingBlocked) {
    controller->ResumePairing();
    FUZZ_CHECK(!controller->GetPairingGuardStatus().paused);
    ++restarts;
  }
  return 0;
}
