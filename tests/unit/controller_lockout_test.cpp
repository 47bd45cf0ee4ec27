// The owner is never locked out: a pairing ends after two minutes, a known phone goes ahead of a waiting
// pairing, a phone takes its own stale session back, the guessing of codes is bounded over days (and over
// a restart), phones that paired can be removed, and what a phone says about itself is bounded. The
// controller runs for real (its database in a temporary folder); the hosts are played by the test, and
// both clocks are simulated.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller/controller.h"
#include "controller_fakes.h"
#include "net/remote_packet.h"
#include "store/remote_database.h"

using namespace VuzErurid::Controller;
using namespace VuzErurid::Controller::Testing;
using namespace std::chrono_literals;

namespace {

// One phone connection: the test puts the phone's frames in, the controller's replies come out.
class PhoneHost final : public QuietHost {
 public:
  bool ReceiveRaw(SocketHandle, std::atomic<bool>& lost, std::atomic<bool>&, std::uint8_t& type, std::string& payload,
                  int timeoutMs) override {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 60000),
                     [&] { return !frames.empty() || gone; });
    if (!frames.empty()) {
      type = 1;
      payload = frames.front();
      frames.pop_front();
      return true;
    }
    if (gone) lost = true;
    return false;
  }
  bool SendTo(SocketHandle, std::uint8_t, const std::string& text) override {
    RemotePacket reply;
    const std::lock_guard<std::mutex> lock(mutex);
    replies.push_back(reply.Parse(text) ? reply.GetValue("resultcode") + " " + reply.GetValue("resultmsg") : text);
    if (reply.HasValue("restorecode")) restoreCode = reply.GetValue("restorecode");
    changed.notify_all();
    return true;
  }
  void SendFinalMessage(std::uint8_t, const std::string& text) override {
    const std::lock_guard<std::mutex> lock(mutex);
    final = text;
  }
  // As a real host: the receive thread notices the closed connection and reports the session's end.
  void Disconnect() override {
    ++disconnects;
    if (onDisconnect) std::thread(onDisconnect).detach();
  }

  // The phone goes away: its connection counts as lost from now on.
  void Leave() {
    const std::lock_guard<std::mutex> lock(mutex);
    gone = true;
    changed.notify_all();
  }
  void Say(const std::string& frame) {
    const std::lock_guard<std::mutex> lock(mutex);
    frames.push_back(frame);
    changed.notify_all();
  }
  // The next reply ("code message"), or "" when none comes within the time.
  std::string Reply(std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, limit, [&] { return read < replies.size(); })) return "";
    return replies[read++];
  }
  std::string Final() {
    const std::lock_guard<std::mutex> lock(mutex);
    return final;
  }

  std::atomic<bool> disconnected{false};
  std::atomic<bool> guestLeft{false};
  std::atomic<int> disconnects{0};
  std::function<void()> onDisconnect;
  std::string restoreCode;

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> frames;
  std::vector<std::string> replies;
  std::size_t read = 0;
  bool gone = false;
  std::string final;
};

std::string LoginFrame(const std::string& udid, const std::string& name = "Phone") {
  RemotePacket login;
  login.SetCmd("login");
  login.SetValue("udid", udid);
  login.SetValue("name", name);
  login.SetValue("platform", "android");
  login.SetValue("protocolver", "1.6");
  return login.Serialize();
}

std::string ReconFrame(const std::string& udid, const std::string& code) {
  RemotePacket recon;
  recon.SetCmd("recon");
  recon.SetValue("udid", udid);
  recon.SetValue("restorecode", code);
  return recon.Serialize();
}

std::string AuthFrame(const std::string& code) {
  RemotePacket auth;
  auth.SetCmd("auth");
  auth.SetValue("authcode", code);
  return auth.Serialize();
}

const PairingGuard::Clock::time_point kWallStart{std::chrono::seconds(1800000000)};

// A login running on its own thread, as a host's login thread runs it. A test that ends early (a failed
// assertion) lets the phone go, so that the login ends too.
class LoginRun {
 public:
  LoginRun(CVuzEruridController& controller, PhoneHost& phone)
      : phone(phone), result(std::async(std::launch::async, [&controller, &phone] {
          return controller.OnLogin(7, phone.disconnected, phone.guestLeft, &phone, nullptr, 0);
        })) {}
  ~LoginRun() {
    if (!result.valid()) return;
    phone.Leave();
    result.wait();
  }
  LoginRun(const LoginRun&) = delete;
  LoginRun& operator=(const LoginRun&) = delete;
  bool get() { return result.get(); }

 private:
  PhoneHost& phone;
  std::future<bool> result;
};

struct Lockout : ::testing::Test {
  std::string path;
  CodeWindow window;
  std::atomic<std::int64_t> steadyMs{0};
  std::atomic<std::int64_t> wallSeconds{0};
  std::mutex guardLock;
  std::string guardText;  // the pairing guard as the program keeps it between runs
  std::unique_ptr<CVuzEruridController> controller;

  void SetUp() override {
    path = ::testing::TempDir() + "duv_lockout_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           ".sqlite";
    std::remove(path.c_str());
    Restart();
  }
  void TearDown() override {
    controller.reset();
    std::remove(path.c_str());
  }
  // A new controller on the same database and guard text, as after a restart of the program.
  void Restart() {
    controller.reset();
    controller = std::make_unique<CVuzEruridController>("pc");
    controller->SetDiscoveryNetwork(LoopbackOnly());
    controller->SetAuthCodeWindow(&window);
    RelayServices offline;
    offline.internetAvailable = [] { return false; };
    controller->SetRelayServices(offline);
    controller->SetWatchNetwork(false);
    controller->SetClocks(
        {[this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(steadyMs.load())); },
         [this] { return kWallStart + std::chrono::seconds(wallSeconds.load()); }});
    controller->SetPairingGuardStore({[this] {
                                        const std::lock_guard<std::mutex> lock(guardLock);
                                        return guardText;
                                      },
                                      [this](const std::string& text) {
                                        const std::lock_guard<std::mutex> lock(guardLock);
                                        guardText = text;
                                      }});
    ASSERT_EQ(controller->Start(path), 0) << controller->StartErrorDetail();
  }
  void AddKnown(const std::string& udid, const std::string& name = "Known") {
    RemoteDatabase db;
    ASSERT_TRUE(db.Open(path));
    ASSERT_TRUE(db.AddAuthDevice(udid, name, false));
  }
  // The phone's login (already said) on its own thread.
  std::unique_ptr<LoginRun> Login(PhoneHost& phone) { return std::make_unique<LoginRun>(*controller, phone); }
  // A phone that was not paired pairs with the code of the popup; its login has ended when this returns.
  void Pairs(PhoneHost& phone, const std::string& udid, const std::string& name = "Phone") {
    phone.Say(LoginFrame(udid, name));
    auto login = Login(phone);
    ASSERT_EQ(phone.Reply(), "3 Need Auth");
    phone.Say(AuthFrame("1234"));
    ASSERT_EQ(phone.Reply(), "0 OK");
    ASSERT_TRUE(login->get());
  }
  // A phone that logs in and is in session when this returns.
  void InSession(PhoneHost& phone, const std::string& udid) {
    phone.Say(LoginFrame(udid));
    auto login = Login(phone);
    ASSERT_EQ(phone.Reply(), "0 OK");
    ASSERT_TRUE(login->get());
    controller->OnConnected(&phone);
    phone.onDisconnect = [this, &phone] { controller->OnDisconnected(&phone); };
    ASSERT_TRUE(controller->IsSessionOpen());
  }
  PairingGuard::Status Guard() { return controller->GetPairingGuardStatus(); }
};

}  // namespace

TEST_F(Lockout, APairingWithoutTheRightCodeEndsAfterTwoMinutes) {
  PhoneHost stranger;
  stranger.Say(LoginFrame("stranger"));
  auto login = Login(stranger);
  ASSERT_EQ(stranger.Reply(), "3 Need Auth");
  EXPECT_TRUE(window.IsVisible());
  steadyMs = std::chrono::milliseconds(CVuzEruridController::kPairingLimit).count() - 1000;
  EXPECT_EQ(stranger.Reply(500ms), "");  // a second left: it still waits
  EXPECT_TRUE(window.IsVisible());
  steadyMs += 1000;
  EXPECT_EQ(stranger.Reply(), "2 Auth Timeout");
  EXPECT_FALSE(login->get());
  EXPECT_FALSE(window.IsVisible());
  EXPECT_TRUE(controller->IsIdle());
  EXPECT_EQ(Guard().failedPairings, 1);
}

TEST_F(Lockout, AKnownPhoneGoesAheadOfAWaitingPairing) {
  AddKnown("owner");
  for (int round = 0; round < 3; ++round) {  // the stranger starts again as soon as the last one ended
    SCOPED_TRACE(round);
    PhoneHost stranger;
    stranger.Say(LoginFrame("stranger"));
    auto pairing = Login(stranger);
    ASSERT_EQ(stranger.Reply(), "3 Need Auth");
    EXPECT_TRUE(controller->MayGiveWay());

    PhoneHost owner;
    owner.Say(LoginFrame("owner"));
    auto login = Login(owner);
    EXPECT_EQ(owner.Reply(), "0 OK");
    EXPECT_TRUE(login->get());
    EXPECT_EQ(stranger.Reply(), "5 No More Connect");
    EXPECT_FALSE(pairing->get());
    EXPECT_FALSE(window.IsVisible());
    controller->OnConnected(&owner);
    ASSERT_TRUE(controller->IsSessionOpen());

    // While the owner's session is open, the stranger is refused and the session stays.
    PhoneHost again;
    again.Say(LoginFrame("stranger"));
    EXPECT_FALSE(Login(again)->get());
    EXPECT_EQ(again.Reply(), "5 No More Connect");
    EXPECT_EQ(owner.disconnects.load(), 0);
    controller->OnDisconnected(&owner);
    EXPECT_TRUE(controller->IsIdle());
  }
  EXPECT_EQ(Guard().failedPairings, 3);
}

TEST_F(Lockout, APhoneTakesItsOwnStaleSessionBack) {
  AddKnown("owner");
  AddKnown("other");
  PhoneHost stale;
  InSession(stale, "owner");
  const std::string restore = stale.restoreCode;
  ASSERT_FALSE(restore.empty());
  const struct {
    const char* name;
    std::string first;
    const char* reply;
  } cases[] = {
      {"another known phone", LoginFrame("other"), "5 No More Connect"},
      {"the restore code of another", ReconFrame("other", restore), "5 No More Connect"},
      {"a wrong restore code", ReconFrame("owner", (restore[0] == '0' ? "1" : "0") + restore.substr(1)),
       "5 No More Connect"},
      {"the same phone logs in", LoginFrame("owner"), "0 OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PhoneHost phone;
    phone.Say(c.first);
    auto login = Login(phone);
    EXPECT_EQ(phone.Reply(), c.reply);
    const bool taken = std::string(c.reply) == "0 OK";
    EXPECT_EQ(login->get(), taken);
    EXPECT_EQ(stale.disconnects.load(), taken ? 1 : 0);
    EXPECT_EQ(controller->IsSessionOpen(), !taken);
    if (taken) {
      controller->OnConnected(&phone);
      phone.onDisconnect = [this, &phone] { controller->OnDisconnected(&phone); };
      // ... and once more, with its restore code, from the session it has now.
      PhoneHost back;
      back.Say(ReconFrame("owner", phone.restoreCode));
      auto recon = Login(back);
      EXPECT_EQ(back.Reply(), "0 OK");
      EXPECT_TRUE(recon->get());
      EXPECT_EQ(phone.disconnects.load(), 1);
      controller->OnConnected(&back);
      EXPECT_TRUE(controller->IsSessionOpen());
      controller->OnDisconnected(&back);
    }
  }
}

TEST_F(Lockout, WhatAPhoneSaysAboutItselfIsBounded) {
  // A "udid" longer than any phone's gets no answer; one at the limit pairs.
  for (const std::size_t length : {CVuzEruridController::kMaxPhoneText + 1, CVuzEruridController::kMaxPhoneText}) {
    SCOPED_TRACE(length);
    PhoneHost phone;
    phone.Say(LoginFrame(std::string(length, 'u')));
    auto login = Login(phone);
    if (length > CVuzEruridController::kMaxPhoneText) {
      EXPECT_FALSE(login->get());
      EXPECT_EQ(phone.Reply(300ms), "");
    } else {
      EXPECT_EQ(phone.Reply(), "3 Need Auth");
      phone.Say(AuthFrame("1234"));
      EXPECT_EQ(phone.Reply(), "0 OK");
      EXPECT_TRUE(login->get());
      controller->OnConnected(&phone);
      controller->OnDisconnected(&phone);
    }
  }
  // A name of 100 three-byte characters is cut to the 85 that fit in 256 bytes, never inside one.
  std::string name;
  for (int i = 0; i < 100; ++i) name += "\xED\x95\x9C";  // U+D55C
  PhoneHost phone;
  ASSERT_NO_FATAL_FAILURE(Pairs(phone, "long-name", name));
  EXPECT_EQ(phone.GetPeerInfo().name, name.substr(0, 255));
  bool found = false;
  for (const PairedPhone& p : controller->GetPairedPhones()) {
    if (p.udid == "long-name") {
      found = true;
      EXPECT_EQ(p.name, name.substr(0, 255));
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(Lockout, GuessingIsBoundedOverASimulatedDayAndOverARestart) {
  // A guesser who tries the minute pairing is allowed again, five wrong codes each time.
  int wrongCodes = 0;
  int pairings = 0;
  for (wallSeconds = 0; wallSeconds < 24 * 3600; wallSeconds += 60) {
    PhoneHost guesser;
    guesser.Say(LoginFrame("guesser"));
    auto login = Login(guesser);
    const std::string first = guesser.Reply();
    if (first == "3 Need Auth") {
      ++pairings;
      for (int i = 0; i < PairingGuard::kWrongPerPairing; ++i) {
        guesser.Say(AuthFrame("0000"));
        ASSERT_EQ(guesser.Reply(), "4 Auth Fail");
        ++wrongCodes;
        if (!controller->GetPairingGuardStatus().paused) continue;
        break;  // the budget is spent: the pairing ends at once
      }
    } else {
      ASSERT_EQ(first, "4 Auth Fail");  // paused: no pairing
    }
    EXPECT_FALSE(login->get());
    ASSERT_TRUE(controller->IsIdle());
  }
  EXPECT_EQ(wrongCodes, 80);
  EXPECT_EQ(pairings, 16);
  const PairingGuard::Status status = Guard();
  EXPECT_EQ(status.failedPairings, 16);
  EXPECT_TRUE(status.paused);

  // A restart of the program changes nothing: still paused, and the doubling goes on.
  Restart();
  PhoneHost after;
  after.Say(LoginFrame("guesser"));
  EXPECT_FALSE(Login(after)->get());
  EXPECT_EQ(after.Reply(), "4 Auth Fail");
  EXPECT_EQ(Guard().pausedUntil, status.pausedUntil);
  EXPECT_EQ(Guard().failedPairings, 16);

  // The user at the PC resumes pairing, and the owner's new phone pairs: the counts start afresh.
  controller->ResumePairing();
  PhoneHost owner;
  ASSERT_NO_FATAL_FAILURE(Pairs(owner, "new-phone"));
  EXPECT_EQ(Guard().failedPairings, 0);
  EXPECT_EQ(Guard().pauses, 0);
}

TEST_F(Lockout, SilentPairingsPausePairingButNotAKnownPhone) {
  AddKnown("owner");
  for (int i = 0; i < 5; ++i) {
    PhoneHost stranger;
    stranger.Say(LoginFrame("stranger"));
    auto login = Login(stranger);
    ASSERT_EQ(stranger.Reply(), "3 Need Auth");
    steadyMs += std::chrono::milliseconds(CVuzEruridController::kPairingLimit).count();
    ASSERT_EQ(stranger.Reply(), "2 Auth Timeout");
    EXPECT_FALSE(login->get());
  }
  const PairingGuard::Status status = Guard();
  EXPECT_TRUE(status.paused);
  EXPECT_EQ(status.reason, PairingGuard::Reason::FailedPairings);
  EXPECT_EQ(status.pausedUntil, kWallStart + PairingGuard::kFirstPause);
  PhoneHost stranger;
  stranger.Say(LoginFrame("stranger"));
  EXPECT_FALSE(Login(stranger)->get());
  EXPECT_EQ(stranger.Reply(), "4 Auth Fail");
  PhoneHost owner;
  owner.Say(LoginFrame("owner"));
  EXPECT_TRUE(Login(owner)->get());
  EXPECT_EQ(owner.Reply(), "0 OK");
}

TEST_F(Lockout, PairedPhonesAreListedAndARemovedOneMustPairAgain) {
  AddKnown("lan-phone", "Lan Phone");
  // One more pairs now, through a host that is not the local one (the relay, as far as the PC knows).
  PhoneHost relayed;
  ASSERT_NO_FATAL_FAILURE(Pairs(relayed, "relay-phone", "Relay Phone"));
  controller->OnConnected(&relayed);
  const std::string restore = relayed.restoreCode;

  std::vector<PairedPhone> phones = controller->GetPairedPhones();
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(phones[0].udid, "relay-phone");  // the latest first
  EXPECT_EQ(phones[0].name, "Relay Phone");
  EXPECT_TRUE(phones[0].viaRelay);
  EXPECT_EQ(phones[1].udid, "lan-phone");
  EXPECT_FALSE(phones[1].viaRelay);
  EXPECT_GT(phones[0].pairedAt, 1600000000);

  // Removed while in session: told to disconnect, off the list, and neither its udid nor its restore
  // code brings it back without a code.
  EXPECT_TRUE(controller->RemovePairedPhone("relay-phone"));
  EXPECT_NE(relayed.Final().find("\"cmd\":\"disconnect\""), std::string::npos) << relayed.Final();
  EXPECT_FALSE(controller->RemovePairedPhone("relay-phone"));
  controller->OnDisconnected(&relayed);
  phones = controller->GetPairedPhones();
  ASSERT_EQ(phones.size(), 1u);
  EXPECT_EQ(phones[0].udid, "lan-phone");
  PhoneHost back;
  back.Say(ReconFrame("relay-phone", restore));
  EXPECT_FALSE(Login(back)->get());
  EXPECT_EQ(back.Reply(), "1 Invalid Request");
  PhoneHost again;
  ASSERT_NO_FATAL_FAILURE(Pairs(again, "relay-phone"));
}
