// The controller against peers that misbehave: whatever ends a login leaves the PC idle with the pairing
// popup hidden, a message that cannot be handled is dropped without ending the session, and echoed or
// summed numbers from the phone stay within their bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "controller/system.h"
#include "controller_fakes.h"
#include "net/port_probe.h"
#include "net/remote_packet.h"

using namespace VuzErurid::Controller;
using namespace VuzErurid::Controller::Testing;

namespace {

// Any frame equal to this text makes ScriptedHost's read throw. It is compared by content, so the
// text never reaches the controller as a message.
constexpr const char* kThrow = "<throw>";

// Plays a list of frames to the login dialogue; "<throw>" makes the read throw. When the list is used up
// the connection counts as lost. Every frame written is kept as "code message".
class ScriptedHost final : public QuietHost {
 public:
  // Both read paths take frames from the same queue, so the script plays the same way whichever
  // read the controller uses.
  bool ReceiveRaw(SocketHandle s, std::atomic<bool>& d, std::atomic<bool>& g, std::uint8_t& type, std::string& payload,
                  int timeoutMs) override {
    return ReceiveText(s, d, g, type, payload, timeoutMs);
  }
  bool ReceiveText(SocketHandle, std::atomic<bool>& disconnected, std::atomic<bool>&, std::uint8_t& type,
                   std::string& text, int) override {
    // An empty queue sets the disconnected flag and returns false. That is how every case ends
    // once its frames are used up.
    if (frames.empty()) {
      disconnected = true;
      return false;
    }
    text = frames.front();
    // The frame is popped before any throw, so a throwing read still uses up its frame. With
    // {kLogin, kThrow, kOther} the login reads two frames and one is left, which matches that
    // case's framesLeft of 1.
    frames.pop_front();
    if (text == kThrow) throw std::runtime_error("reader failed");
    type = 1;
    return true;
  }
  bool SendTo(SocketHandle, std::uint8_t, const std::string& text) override {
    // The throw comes before anything is recorded, so a reply that throws never shows in `sent`.
    // This is why "the pairing reply throws" expects no replies.
    if (sendThrows) throw std::runtime_error("writer failed");
    RemotePacket reply;
    // Replies that parse are kept as "resultcode resultmsg", for example "3 Need Auth". Text that
    // does not parse is kept as it was sent.
    sent.push_back(reply.Parse(text) ? reply.GetValue("resultcode") + " " + reply.GetValue("resultmsg") : text);
    // The reply is recorded before success is reported. With sendsThatWork 1, the first send
    // succeeds and the second is recorded but returns false. This is how "the peer stops reading"
    // sees two replies.
    return sent.size() <= sendsThatWork;
  }
  // Queued messages are only collected, never sent. Session::Ping reads its pong from this list.
  bool QueueMessage(std::uint8_t, const std::string& text) override {
    queued.push_back(text);
    return true;
  }

  std::deque<std::string> frames;
  std::vector<std::string> sent;
  std::vector<std::string> queued;
  bool sendThrows = false;
  std::size_t sendsThatWork = 1000;
};

struct StartedController : ::testing::Test {
  // The database lives in gtest's temporary directory and is removed before Start and after Stop,
  // so no stored state carries over between tests.
  std::string path = ::testing::TempDir() + "duv_login_safety.sqlite";
  CodeWindow window;
  CVuzEruridController controller{"pcid"};
  void SetUp() override {
    std::remove(path.c_str());
    controller.SetDiscoveryNetwork(LoopbackOnly());
    controller.SetAuthCodeWindow(&window);
    // The pairings that fail here are counted in memory, not in the user's settings file.
    controller.SetPairingGuardStore({[] { return std::string(); }, [](const std::string&) {}});
    // An ASSERT in SetUp ends the test if Start fails, and the message shows the controller's own
    // error detail.
    ASSERT_EQ(controller.Start(path), 0) << "detail " << controller.StartErrorDetail();
  }
  void TearDown() override {
    controller.Stop();
    std::remove(path.c_str());
  }
};

const std::string kLogin = R"({"cmd":"login","udid":"stranger","name":"n","platform":"ios","protocolver":"1.6"})";
const std::string kOther = R"({"cmd":"x"})";

}  // namespace

TEST_F(StartedController, EveryFailedLoginLeavesThePcIdleWithThePopupHidden) {
  // These are the replies expected to close the flood case: one "1 Invalid Request" for each reply
  // allowed while pairing.
  const std::vector<std::string> invalidReplies(CVuzEruridController::kMaxRepliesWhilePairing, "1 Invalid Request");
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    bool sendThrows;
    std::size_t sendsThatWork;
    std::vector<std::string> replies;  // what the phone was sent
    std::size_t framesLeft;            // frames the login never read
  };
  // framesLeft shows where the login stopped reading. In the flood case there are 1 + N + 5
  // frames, where N is kMaxRepliesWhilePairing. The login reads N + 2 of them: the login frame, N
  // requests that are answered, and one more request that ends the login unanswered. That leaves
  // 4.
  std::vector<Case> cases = {
      {"the first read throws", {kThrow}, false, 1000, {}, 0},
      {"a read throws while pairing", {kLogin, kThrow, kOther}, false, 1000, {"3 Need Auth"}, 1},
      {"the pairing reply throws", {kLogin}, true, 1000, {}, 0},
      {"the peer stops reading", {kLogin, kOther, kOther, kOther}, false, 1, {"3 Need Auth", "1 Invalid Request"}, 2},
      {"requests flood the pairing", {kLogin}, false, 1000, {"3 Need Auth"}, 4},
  };
  // One more than the replies allowed, and some left over: none of them is answered.
  cases.back().frames.insert(cases.back().frames.end(), CVuzEruridController::kMaxRepliesWhilePairing + 5, kOther);
  cases.back().replies.insert(cases.back().replies.end(), invalidReplies.begin(), invalidReplies.end());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case keeps frames and replies apart. The controller is shared, so each
    // case also shows it went back to idle before the next case runs.
    ScriptedHost host;
    host.frames.assign(c.frames.begin(), c.frames.end());
    host.sendThrows = c.sendThrows;
    host.sendsThatWork = c.sendsThatWork;
    std::atomic<bool> disconnected{false};
    std::atomic<bool> guestLeft{false};
    bool result = true;
    // result starts as true, so a throwing OnLogin, which never assigns it, still fails the
    // EXPECT_FALSE that follows.
    EXPECT_NO_THROW(result = controller.OnLogin(7, disconnected, guestLeft, &host, nullptr, 0));
    EXPECT_FALSE(result);
    EXPECT_TRUE(controller.IsIdle());
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(host.sent, c.replies);
    EXPECT_EQ(host.frames.size(), c.framesLeft);
  }
}

TEST_F(StartedController, ApplySettingsRefusesAPortInUse) {
  const SocketHandle blocker = sock::CreateTcp();
  const std::uint16_t busy = FindFreePort(30000);
  // Binding a TCP socket to the port keeps it held while ApplySettings runs.
  ASSERT_TRUE(sock::Bind(blocker, sock::kAnyAddress, busy));
  const std::uint16_t before = controller.UdpPort();
  SettingsRecord changed = controller.GetSettings();
  changed.udpPort = busy;
  // A second field is flipped as well, so the test can tell that the whole change was refused, not
  // only the port.
  changed.authOnlyNewDevice = !changed.authOnlyNewDevice;
  controller.ApplySettings(changed);
  EXPECT_EQ(controller.UdpPort(), before);
  EXPECT_NE(controller.GetSettings().udpPort, busy);
  EXPECT_NE(controller.GetSettings().authOnlyNewDevice, changed.authOnlyNewDevice);
  sock::Close(blocker);
}

namespace {

// The three throwing handlers each throw a different kind: a std::runtime_error, a std::bad_alloc,
// and an int, which is not an exception class at all.
class ThrowingCommands final : public ICommandHandlers {
 public:
  void OnNavi(const RemotePacket&, CVuzEruridHost*) override { throw std::runtime_error("navi"); }
  void OnSearch(const RemotePacket&) override { throw std::bad_alloc(); }
  void OnSearchCancel(const RemotePacket&) override {}
  void OnMouse(const RemotePacket&) override { throw 42; }
  void OnKeyboard(const RemotePacket&) override {}
  void OnPowerCommand(const RemotePacket&) override {}
  void OnExeTimer(const RemotePacket&) override {}
};

struct Session : ::testing::Test {
  ScriptedHost host;
  ThrowingCommands commands;
  CVuzEruridController controller{"pcid"};
  void SetUp() override {
    controller.SetCommandHandlers(&commands);
    host.SetPeerInfo({"phone", "Phone", "android", "1.0"});
    // The controller is not started here. OnConnected on a host with peer info opens the session
    // that these tests use.
    controller.OnConnected(&host);
  }
  // The pong's "pingid", or "none" when no pong was queued.
  std::string Ping(const std::string& id) {
    // The queue is cleared first, so only the pong to this ping is counted.
    host.queued.clear();
    // The id is put into the JSON without escaping. Every id used here is made of digits only.
    controller.OnReceive(1, (R"({"cmd":"ping","param":{"pingid":")" + id + "\"}}").c_str(), &host);
    RemotePacket pong;
    if (host.queued.size() != 1 || !pong.Parse(host.queued.front())) return "none";
    return pong.GetParam("pingid");
  }
};

}  // namespace

TEST_F(Session, AMessageThatCannotBeHandledIsDroppedAndTheSessionGoesOn) {
  // This nests 2000 empty arrays. The same nesting is used again inside a parameter value on the
  // next line.
  const std::string deep = std::string(2000, '[') + std::string(2000, ']');
  const std::string deepInside = R"({"cmd":"ping","param":{"pingid":)" + deep + "}}";
  for (const std::string& text : {std::string(R"({"cmd":"navi"})"), std::string(R"({"cmd":"search"})"),
                                  std::string(R"({"cmd":"mouse"})"), deep, deepInside}) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_NO_THROW(controller.OnReceive(1, text.c_str(), &host));
    EXPECT_TRUE(controller.IsSessionOpen());
    // A ping that still echoes after each dropped message shows the session goes on handling new
    // input.
    EXPECT_EQ(Ping("7"), "7");
  }
}

TEST_F(Session, EchoedPingIdsAreBounded) {
  const std::size_t limit = CVuzEruridController::kMaxEchoedText;
  const struct {
    std::size_t length;
    bool echoed;
  } cases[] = {{0, true}, {20, true}, {limit, true}, {limit + 1, false}, {9u << 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string id(c.length, '9');
    EXPECT_EQ(Ping(id), c.echoed ? id : "none");
  }
}

TEST_F(Session, PongSmoothingDoesNotWrapOnLargeSamples) {
  // Two samples of about 2,000,000,000 ms: their 32-bit sum would wrap into a negative time.
  for (int i = 0; i < 2; ++i) {
    // sentAt is taken as a 32-bit value 2,000,000,000 ms before now. It wraps modulo 2^32 when the
    // tick count is smaller than that.
    const std::uint32_t sentAt = TickCountMs() - 2000000000u;
    controller.OnReceive(1, (R"({"cmd":"pong","param":{"pingid":")" + std::to_string(sentAt) + "\"}}").c_str(), &host);
    // The window of 10,000 ms above the sample allows for time passing while the test runs. The
    // second pass checks the smoothed value after it has been combined with the first sample.
    EXPECT_GE(controller.RttMs(), 2000000000);
    EXPECT_LT(controller.RttMs(), 2000000000 + 10000);
  }
}
