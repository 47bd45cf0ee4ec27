/*
 * Unit tests for the controller and the small pieces it relies on. The pieces covered are command
 * routing, ping and pong timing, session notices, start-up and settings kept in SQLite, the
 * pairing code, the pairing guard's pauses and the relay notices. Fixture tests drive the
 * controller directly through OnConnected, OnReceive and OnDisconnected with a FakeHost that only
 * records text, so no socket is opened there. The other tests call Start on a temporary database
 * and talk over loopback TCP with framed JSON, or hold a fake relay listener. RecordingCommands
 * and RecordingPlayer write into one shared calls list, so the order of handler and player calls
 * can be checked together. Tests that write database files or registry values remove them again as
 * their last steps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/local_settings.h"
#include "base/registry.h"
#include "base/version_compare.h"
#include "controller/auth_code.h"
#include "controller/controller.h"
#include "controller/pairing_guard.h"
#include "controller/system.h"
#include "net/frame.h"
#include "net/remote_packet.h"
#include "controller_fakes.h"
#include "pc_fakes.h"
#include "store/remote_database.h"

#include <filesystem>
#include <sqlite3.h>

using namespace VuzErurid::Controller;
using namespace VuzErurid::Controller::Testing;
using VuzErurid::CompareVersions;

namespace {

// A host that only records what the controller queues on it.
class FakeHost final : public QuietHost {
 public:
  // Direct sends land in `sent`. The login-reply tests read its first entry, so they clear it
  // before each reply.
  bool SendTo(SocketHandle, std::uint8_t, const std::string& text) override {
    sent.push_back(text);
    return true;
  }
  // Queued text is what Route and Queued inspect. Returning true accepts every queue, so no queue
  // failure reaches the controller in these tests.
  bool QueueMessage(std::uint8_t, const std::string& text) override {
    queued.push_back(text);
    return true;
  }
  // Each final message overwrites the previous one, so only the last is kept.
  void SendFinalMessage(std::uint8_t, const std::string& text) override { final = text; }
  // Counts hang-ups. The SendDisconnect test reads this only after sleeping past the close wait,
  // while the delayed hang-up may run elsewhere.
  void Disconnect() override { ++disconnects; }

  // `sent`, `queued` and `final` are plain containers read by the test thread after each call
  // returns. `disconnects` is the only atomic field.
  std::vector<std::string> sent;
  std::vector<std::string> queued;
  std::string final;
  std::atomic<int> disconnects{0};
};

// Records each handler call as "<kind> <cmd>", so Route can return the first entry and show that
// the packet's command reached the handler.
class RecordingCommands final : public ICommandHandlers {
 public:
  // The host argument is ignored; only the command is recorded.
  void OnNavi(const RemotePacket& p, CVuzEruridHost*) override { calls.push_back("navi " + p.cmd); }
  void OnSearch(const RemotePacket& p) override { calls.push_back("search " + p.cmd); }
  void OnSearchCancel(const RemotePacket& p) override { calls.push_back("searchcancel " + p.cmd); }
  void OnMouse(const RemotePacket& p) override { calls.push_back("mouse " + p.cmd); }
  void OnKeyboard(const RemotePacket& p) override { calls.push_back("keyboard " + p.cmd); }
  void OnPowerCommand(const RemotePacket& p) override { calls.push_back("power " + p.cmd); }
  void OnExeTimer(const RemotePacket& p) override { calls.push_back("timer " + p.cmd); }
  // Recorded as a fixed text, so a test can see exactly one session opening, as in
  // CommandHandlersFollowTheSession.
  void OnSessionOpened(CVuzEruridHost*) override { calls.push_back("session opened"); }
  void OnSessionClosed(CVuzEruridHost* host) override {
    // The controller has let go of the session by now: a power action carried out here finds none.
    calls.push_back(std::string("session closed") + (closedWhileOpen(host) ? " while still open" : ""));
  }
  // Recorded so a test can see that a stop reports itself after the session's close.
  void OnControllerStopping() override { calls.push_back("stopping"); }
  // A hook a test swaps in to probe the controller's state from inside the close callback. The
  // default returns false, so plain runs record just "session closed".
  std::function<bool(CVuzEruridHost*)> closedWhileOpen = [](CVuzEruridHost*) { return false; };
  // Shared with both RecordingPlayer instances of the fixture, which append their own "<name>
  // <command>" entries here.
  std::vector<std::string> calls;
};

// A player controller that records the commands forwarded to it, in the same list as the handlers.
class RecordingPlayer final : public VuzErurid::AppController::IAppController {
 public:
  // Keeps the name pointer and a reference to the caller's list, so both must outlive the player.
  // The fixture passes string literals and its own commands.calls.
  RecordingPlayer(const char* name, std::vector<std::string>& calls) : name(name), calls(calls) {}
  bool Start() override { return true; }
  void Stop() override {}
  int Launch() override { return 0; }
  // Reports 1 or 0 from `running`, which tests set to make the player look started before a
  // session opens.
  int IsRunning() override { return running ? 1 : 0; }
  // Runs the optional hook first, letting a test act from inside the controller's presence check.
  // It then reports nothing changed and returns the running state.
  int UpdatePresence(bool& reported) override {
    if (onPresence) onPresence();
    reported = false;
    return IsRunning();
  }
  int Close() override { return 0; }
  void OnPlayerAppeared() override {}
  void OnPlayerDisappeared() override {}
  // Puts "<name> <command>" in the shared list, which Route sees, and a detailed form in
  // `executed`, which ExpectExecuteCalls compares. For example, arguments {"a","b"} with index 0
  // give "playwithplaylist [a|b] 0". A non-null extra appends " extra=<text>".
  int Execute(const std::string& command, const VuzErurid::AppController::ArgumentList* arguments, int index,
              const std::string* extra) override {
    calls.push_back(std::string(name) + " " + command);
    std::string detail = command;
    if (arguments != nullptr) {
      detail += " [";
      // A bar goes before every argument except the first, so a single argument shows as "[x]" and
      // two as "[x|y]".
      for (std::size_t i = 0; i < arguments->size(); ++i) detail += (i ? "|" : "") + (*arguments)[i];
      detail += "]";
    }
    // The index is appended even when it is 0, so player commands without a tab still end in " 0".
    detail += " " + std::to_string(index);
    if (extra != nullptr) detail += " extra=" + *extra;
    executed.push_back(detail);
    return result;
  }
  // A reset is logged in the same list as Execute details, so a test can see where resets fall
  // between commands.
  void ResetReportedState() override { executed.push_back("reset"); }
  const char* name;
  std::vector<std::string>& calls;
  std::vector<std::string> executed;
  bool running = false;
  // Returned by every Execute. OpenTabIsConfirmedOnlyWhenAccepted sets it to -1 to make the player
  // refuse.
  int result = 0;
  // Called from UpdatePresence when set. A test that sets it clears it again before the session
  // ends.
  std::function<void()> onPresence;
};

// A controller that can be started in a unit test.
struct TestController : CVuzEruridController {
  // Each test controller gets the LoopbackOnly discovery network before anything else, so a later
  // Start uses it.
  explicit TestController(const std::string& id) : CVuzEruridController(id) { SetDiscoveryNetwork(LoopbackOnly()); }
};

// Member order matters. `commands` is built before the two players that hold a reference to its
// list, and `controller` is destroyed first, before the host and the players it still points to.
struct ControllerFixture : ::testing::Test {
  FakeHost host;
  RecordingCommands commands;
  RecordingPlayer video{"video", commands.calls};
  RecordingPlayer audio{"audio", commands.calls};
  TestController controller{"pcid"};
  // The handlers and players are set before OnConnected, so the session opening reaches them. The
  // fixture's phone speaks protocol 1.0, which queues no pings, and FakeHost is not the local
  // host, so the session counts as coming through the relay.
  void SetUp() override {
    controller.SetCommandHandlers(&commands);
    controller.SetPlayerControllers(&video, &audio);
    host.SetPeerInfo({"phone", "Phone", "android", "1.0"});
    controller.OnConnected(&host);
  }
  // Clears both records, then feeds one frame of the given type. A queued reply wins over a
  // recorded call, so a command that both calls the player and replies shows as "queued ...". With
  // neither, the result is "dropped". A ping with id 77 gives "queued" followed by the pong text.
  std::string Route(const std::string& text, int type = 1) {
    commands.calls.clear();
    host.queued.clear();
    controller.OnReceive(type, text.c_str(), &host);
    if (!host.queued.empty()) return "queued " + host.queued.front();
    return commands.calls.empty() ? "dropped" : commands.calls.front();
  }
  // A phone command for a player and the one Execute call it becomes (nullptr: dropped, no call).
  struct ExecuteCase {
    const char* text;
    const char* call;
  };
  // `executed` is cleared before each case, so every case must produce exactly its one detail or,
  // for a null call, none at all.
  void ExpectExecuteCalls(RecordingPlayer& player, const std::vector<ExecuteCase>& cases) {
    for (const auto& c : cases) {
      player.executed.clear();
      Route(c.text);
      if (c.call == nullptr) {
        EXPECT_TRUE(player.executed.empty()) << c.text;
      } else {
        EXPECT_EQ(player.executed, (std::vector<std::string>{c.call})) << c.text;
      }
    }
  }
};

}  // namespace

// The rows show four things. Navi, search, mouse, keyboard, power and exetimer reach their handler
// whatever targetapp says. Play is routed by targetapp. Matching is case-sensitive, so "Navi" and
// "Direziraz" are dropped. A ping is answered with a pong echoing its id, or an empty id when none
// is given.
TEST_F(ControllerFixture, DispatchMatchesFixedCommandsBeforeTheTarget) {
  const struct {
    const char* text;
    const char* route;
  } cases[] = {
      {R"({"cmd":"navi","targetapp":"vuzerurid"})", "navi navi"},
      {R"({"cmd":"navi","targetapp":"direziraz"})", "navi navi"},
      {R"({"cmd":"search"})", "search search"},
      {R"({"cmd":"searchcancel"})", "searchcancel searchcancel"},
      {R"({"cmd":"mouse","targetapp":"dazorodi"})", "mouse mouse"},
      {R"({"cmd":"keyboard"})", "keyboard keyboard"},
      {R"({"cmd":"play","targetapp":"direziraz"})", "video play"},
      {R"({"cmd":"play","targetapp":"dazorodi"})", "audio play"},
      {R"({"cmd":"poweroff","targetapp":"vuzerurid"})", "power poweroff"},
      {R"({"cmd":"sleep","targetapp":"vuzerurid"})", "power sleep"},
      {R"({"cmd":"reboot","targetapp":"vuzerurid"})", "power reboot"},
      {R"({"cmd":"exetimer","targetapp":"vuzerurid"})", "timer exetimer"},
      {R"({"cmd":"play","targetapp":"vuzerurid"})", "dropped"},
      {R"({"cmd":"Navi"})", "dropped"},
      {R"({"cmd":"play","targetapp":"Direziraz"})", "dropped"},
      {R"({"cmd":"play"})", "dropped"},
      {R"(not json)", "dropped"},
      {R"({"cmd":"ping","param":{"pingid":"77"}})",
       "queued {\"cmd\":\"pong\",\"param\":{\"pingid\":\"77\"},\"targetapp\":\"vuzerurid\"}\n"},
      {R"({"cmd":"ping"})", "queued {\"cmd\":\"pong\",\"param\":{\"pingid\":\"\"},\"targetapp\":\"vuzerurid\"}\n"},
  };
  // Route resets the records for each row, so a failing row does not disturb the next.
  for (const auto& c : cases) EXPECT_EQ(Route(c.text), c.route) << c.text;
  EXPECT_EQ(Route(R"({"cmd":"mouse"})", 2), "dropped");  // only JSON frames are handled
}

// The pong's ping id carries the tick count at which the ping was sent, so the sample is the
// current tick minus that id.
TEST_F(ControllerFixture, PongSmoothsTheRoundTripTime) {
  // Builds a pong whose id is the given tick value, as if the PC had sent the ping at that moment.
  const auto pong = [&](std::uint32_t sentAt) {
    Route(R"({"cmd":"pong","param":{"pingid":")" + std::to_string(sentAt) + R"("}})");
  };
  // A pong without an id leaves the value at 0.
  Route(R"({"cmd":"pong"})");
  EXPECT_EQ(controller.RttMs(), 0);
  pong(TickCountMs() + 1000);  // from the future: a negative first sample is kept as it is
  EXPECT_LE(controller.RttMs(), -990);
  EXPECT_GE(controller.RttMs(), -1000);
  // Disconnecting resets the value, so the next session starts from a fresh first sample.
  controller.OnDisconnected(&host);
  EXPECT_EQ(controller.RttMs(), 0);
  controller.OnConnected(&host);
  pong(TickCountMs() - 100);
  // After the reset the first sample is kept whole: sent 100 ms ago gives at least 100.
  const int first = controller.RttMs();
  EXPECT_GE(first, 100);
  pong(TickCountMs() - 300);
  // Later samples are averaged with the value so far. With a first value of 100 and a new sample
  // of 300, the result is about 200. The 50 ms margin covers ticks passing during the call.
  EXPECT_GE(controller.RttMs(), (first + 300) / 2);
  EXPECT_LT(controller.RttMs(), (first + 300) / 2 + 50);
}

// The messages of one command among those queued.
std::vector<RemotePacket> Queued(const FakeHost& host, const std::string& cmd) {
  std::vector<RemotePacket> found;
  for (const std::string& text : host.queued) {
    RemotePacket p;
    if (p.Parse(text) && p.cmd == cmd) found.push_back(p);
  }
  return found;
}

// A forged ping id can make every sample almost 2^31 ms; the mean of two of them used to overflow.
TEST_F(ControllerFixture, PongNearTheLimitOfTheTickCounterDoesNotOverflow) {
  // Just below 2^31, so every sample is close to the largest positive int.
  const std::uint32_t big = 0x7FFFFF00u;
  for (int i = 0; i < 3; ++i) {
    // Three such samples in a row. Each time the value stays at least `big`, so averaging two of
    // them does not wrap to a negative number.
    Route(R"({"cmd":"pong","param":{"pingid":")" + std::to_string(TickCountMs() - big) + R"("}})");
    EXPECT_GE(controller.RttMs(), static_cast<int>(big)) << i;
  }
  // Ids that are no number, or too large for any integer type, are read without throwing.
  for (const char* id : {"99999999999999999999999", "-5", "x", " 12", "18446744073709551616"}) {
    // Only the absence of an exception is checked here, not the value the controller keeps.
    EXPECT_NO_THROW(Route(R"({"cmd":"pong","param":{"pingid":")" + std::string(id) + R"("}})")) << id;
  }
}

// What the status window shows: the fixture's phone came through a host that is not the local one.
TEST_F(ControllerFixture, StatusInfoFollowsTheSession) {
  // Read before any pong, so networkDelay is not checked until one has arrived.
  StatusInfo info = controller.GetStatusInfo();
  EXPECT_EQ(info.pcId, "pcid");
  // The PC's own protocol version, which differs from the phone's "1.0" checked a few steps later.
  EXPECT_EQ(info.protocolVersion, "1.6");
  EXPECT_EQ(info.relayAddress, "");  // not started: no relay client
  EXPECT_EQ(info.relayPort, 0);
  EXPECT_TRUE(info.loggedIn);
  EXPECT_TRUE(info.viaRelay);
  EXPECT_EQ(info.phoneProtocolVersion, "1.0");
  EXPECT_EQ(info.phonePlatform, "android");
  Route(R"({"cmd":"pong","param":{"pingid":")" + std::to_string(TickCountMs() - 120) + R"("}})");
  // networkDelay is the same smoothed value that RttMs returns, so one pong about 120 ms old gives
  // at least 120.
  EXPECT_EQ(controller.GetStatusInfo().networkDelay, controller.RttMs());
  EXPECT_GE(controller.GetStatusInfo().networkDelay, 120);

  // After the session ends, the login, relay and phone fields are all cleared.
  controller.OnDisconnected(&host);
  info = controller.GetStatusInfo();
  EXPECT_FALSE(info.loggedIn);
  EXPECT_FALSE(info.viaRelay);
  EXPECT_EQ(info.phoneProtocolVersion, "");
  EXPECT_EQ(info.phonePlatform, "");
}

// The first checks use the fixture's android phone at protocol 1.0. phonePlatform reads 1 for that
// android session and 0 once no session is open.
TEST_F(ControllerFixture, SessionOpensOnceAndPingsNewerPhones) {
  EXPECT_TRUE(Queued(host, "ping").empty());  // protocol 1.0: no pings
  EXPECT_EQ(phonePlatform.load(), 1);
  FakeHost other;
  // A second connection while a session is open does not take it over. Its disconnect leaves the
  // first session open.
  controller.OnConnected(&other);  // a session is already open
  controller.OnDisconnected(&other);
  EXPECT_TRUE(controller.IsSessionOpen());
  controller.OnDisconnected(&host);
  EXPECT_FALSE(controller.IsSessionOpen());
  EXPECT_EQ(phonePlatform.load(), 0);

  // Each of these versions is at least 1.1, and three pings are queued at the open for each. The
  // IOS phone sets phonePlatform to 2.
  for (const char* version : {"1.1", "1.6", "2"}) {
    FakeHost newer;
    newer.SetPeerInfo({"phone", "Phone", "IOS", version});
    controller.OnConnected(&newer);
    const auto pings = Queued(newer, "ping");
    ASSERT_EQ(pings.size(), 3u) << version;
    const RemotePacket& ping = pings[0];
    EXPECT_EQ(ping.GetValue("targetapp"), "vuzerurid");
    EXPECT_FALSE(ping.GetParam("pingid").empty());
    EXPECT_EQ(phonePlatform.load(), 2);
    controller.OnDisconnected(&newer);
  }
}

// The fixture's SetUp already opened the session, so the only call so far is its opening.
TEST_F(ControllerFixture, CommandHandlersFollowTheSession) {
  EXPECT_EQ(commands.calls, std::vector<std::string>{"session opened"});
  commands.calls.clear();
  // The probe makes OnSessionClosed append " while still open" if the controller still reports the
  // session. The expected list shows it does not.
  commands.closedWhileOpen = [&](CVuzEruridHost*) { return controller.IsSessionOpen(); };
  FakeHost other;
  // A disconnect from a host that does not hold the session, and a second one from the same host,
  // add nothing to the calls.
  controller.OnDisconnected(&other);  // not the session's host
  controller.OnDisconnected(&host);
  controller.OnDisconnected(&host);  // once only
  // Stop adds "stopping" after the close, so a stop with no session reports only that.
  controller.Stop();
  EXPECT_EQ(commands.calls, (std::vector<std::string>{"session closed", "stopping"}));
}

// The phone is told to leave within 300 ms. If it has not gone when that wait ends, the PC hangs
// up through Disconnect.
TEST_F(ControllerFixture, SendDisconnectGivesThePhone300MsToLeave) {
  controller.SendDisconnect();
  EXPECT_EQ(host.final, "{\"cmd\":\"disconnect\",\"param\":{\"closewait\":\"300\"},\"targetapp\":\"vuzerurid\"}\n");
  // 600 ms is twice the close wait, enough for the delayed hang-up to have run.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(host.disconnects, 1);  // the phone stayed: the PC hangs up

  controller.SendDisconnect();
  // The phone leaves inside the wait, so the pending hang-up does nothing and the count stays at
  // 1. 400 ms is enough for it to have fired otherwise.
  controller.OnDisconnected(&host);  // the phone left by itself
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(host.disconnects, 1);
}

TEST(ControllerStart, ReportsDatabaseAndSettingsFailures) {
  {
    TestController c("id");
    // A folder that does not exist: Start returns 10, StartError keeps it, and the controller is
    // not idle.
    EXPECT_EQ(c.Start(::testing::TempDir() + "no/such/folder/db.sqlite"), 10);
    EXPECT_EQ(c.StartError(), 10);
    EXPECT_FALSE(c.IsIdle());
  }
  {
    const std::string path = ::testing::TempDir() + "duv_not_a_database.sqlite";
    // A text file where the database should be makes Start return 20 rather than 10, so the two
    // codes tell these failures apart.
    std::ofstream(path) << "this is not a database file, just some text that is long enough to be looked at";
    TestController c("id");
    EXPECT_EQ(c.Start(path), 20);
    EXPECT_FALSE(c.IsIdle());
    std::remove(path.c_str());
  }
  {
    const std::string path = ::testing::TempDir() + "duv_controller_start.sqlite";
    std::remove(path.c_str());
    TestController c("id");
    // A fresh path: Start creates the database and succeeds, and the controller is idle, ready for
    // a login.
    ASSERT_EQ(c.Start(path), 0) << "detail " << c.StartErrorDetail();
    EXPECT_TRUE(c.IsIdle());
    // The listening port chosen at start is 16000 or higher.
    EXPECT_GE(c.TcpPort(), 16000);
    EXPECT_EQ(c.GetSettings().id, 1);  // the defaults were saved
    c.Stop();
    EXPECT_FALSE(c.IsIdle());  // nobody can log in until the next start
    std::remove(path.c_str());
  }
}

// Start step 7: an empty media folder, or one that is gone, becomes the user's Videos or Music folder (in
// memory; a fresh database saves it with the defaults). A folder that exists stays.
TEST(ControllerStart, EmptyOrMissingMediaFoldersBecomeTheUsersVideosAndMusic) {
  const std::string path = ::testing::TempDir() + "duv_controller_folders.sqlite";
  std::remove(path.c_str());
  // The fake names the user's Videos and Music folders. It holds one existing folder, written with
  // a trailing backslash, and one file.
  Testing::MemoryFolders folders;
  folders.known[KnownFolder::Video] = "C:\\Users\\u\\Videos";
  folders.known[KnownFolder::Music] = "C:\\Users\\u\\Music";
  folders.AddFolder("D:\\Films\\");
  folders.AddFile("D:\\one.mp3", 1);
  // Writes the two paths into the saved settings only when at least one is non-empty, so the first
  // call starts on a fresh file. It returns the paths the started controller reports before
  // stopping it.
  const auto startWith = [&](const std::string& video, const std::string& audio) {
    if (!video.empty() || !audio.empty()) {
      RemoteDatabase db;
      EXPECT_TRUE(db.Open(path));
      SettingsRecord record;
      bool noRow = false;
      EXPECT_TRUE(db.LoadSettings(record, noRow));
      record.videoReservedFolderPath = video;
      record.audioReservedFolderPath = audio;
      EXPECT_TRUE(db.SaveSettings(record));
      db.Close();
    }
    TestController c("id");
    c.SetFolderSource(&folders);
    EXPECT_EQ(c.Start(path), 0);
    const SettingsRecord got = c.GetSettings();
    c.Stop();
    return std::make_pair(got.videoReservedFolderPath, got.audioReservedFolderPath);
  };
  using Folders = std::pair<std::string, std::string>;
  // A fresh profile: both defaults, and they are what was saved.
  EXPECT_EQ(startWith("", ""), (Folders{"C:\\Users\\u\\Videos", "C:\\Users\\u\\Music"}));
  {
    RemoteDatabase db;
    ASSERT_TRUE(db.Open(path));
    SettingsRecord record;
    bool noRow = false;
    ASSERT_TRUE(db.LoadSettings(record, noRow));
    EXPECT_EQ(record.videoReservedFolderPath, "C:\\Users\\u\\Videos");
    EXPECT_EQ(record.audioReservedFolderPath, "C:\\Users\\u\\Music");
    db.Close();
  }
  // The rows show four things. An existing folder stays as written, with or without a trailing
  // backslash. A path that is gone becomes the known folder. A path naming an existing file also
  // stays. Each of the two settings is decided on its own.
  const struct {
    const char* video;
    const char* audio;
    Folders started;
  } cases[] = {
      {"D:\\Films", "E:\\Gone", {"D:\\Films", "C:\\Users\\u\\Music"}},
      {"E:\\Gone\\", "D:\\one.mp3", {"C:\\Users\\u\\Videos", "D:\\one.mp3"}},
      {"D:\\Films\\", "D:\\Films", {"D:\\Films\\", "D:\\Films"}},
  };
  for (const auto& c : cases) EXPECT_EQ(startWith(c.video, c.audio), c.started) << c.video << " " << c.audio;
  // Where the system names no such folder the setting stays as it was.
  folders.known.clear();
  EXPECT_EQ(startWith("E:\\Gone", "D:\\one.mp3"), (Folders{"E:\\Gone", "D:\\one.mp3"}));
  std::remove(path.c_str());
}

// The database's existence decides whether its version row is written: a profile folder outside the ANSI
// code page must still be found, or each start adds another version row.
TEST(ControllerStart, ADatabaseUnderANonAnsiFolderIsFoundAgain) {
  // A folder name with bytes outside ASCII, written as UTF-8 in a narrow string.
  const std::string folder = ::testing::TempDir() + "duv_\xED\x95\x9C\xEA\xB8\x80_\xCE\xB1";
  // Turned into a u8string path so std::filesystem reads those bytes as UTF-8 when creating and
  // removing the folder.
  const std::filesystem::path wide(std::u8string(folder.begin(), folder.end()));
  std::filesystem::remove_all(wide);
  ASSERT_TRUE(std::filesystem::create_directories(wide));
  const std::string path = folder + "/vuzerurid.sqlite";
  // Three starts on the same path. Only the first may find no database and write the version row.
  for (int run = 0; run < 3; ++run) {
    TestController c("id");
    ASSERT_EQ(c.Start(path), 0) << run;
    c.Stop();
  }
  sqlite3* db = nullptr;
  // sqlite3_open takes a UTF-8 file name, so it opens the file the controller created.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);  // a UTF-8 name
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM T_DatabaseVer", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // Exactly one version row, so the second and third starts found the existing file.
  EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  std::filesystem::remove_all(wide);
}

// The rows show six things. Components compare as numbers, so "2.10" is above "2.9". Missing
// trailing components count as 0. Spaces and empty components are ignored. An empty side gives
// -100. "a" compares equal to 0. The result is -1, 0 or 1 otherwise.
TEST(VersionCompare, Table) {
  const struct {
    const char* a;
    const char* b;
    int result;
  } cases[] = {{"2.1.1.4", "2.1.1.5", -1},
               {"2.10", "2.9", 1},
               {"1.6", "1.1", 1},
               {"2.1.1.4", "2.1.1.4", 0},
               {"1.1", "1.1.0", 0},
               {"1.1", "1.1.2", -1},
               {" 1 . 2 ", "1.2", 0},
               {"1..2", "1.2", 0},
               {"", "1", -100},
               {"1", "", -100},
               {"a.1", "0.1", 0}};
  for (const auto& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

// A fresh code has four digits and shows 30 seconds. The 30 ticks after that do not expire it, and
// the 31st does.
TEST(AuthCode, ShownFor31TicksThenExpires) {
  AuthCodeState state;
  state.Activate(false);
  const std::string code = state.Code();
  ASSERT_EQ(code.size(), 4u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(state.CountdownText(), "00:30");
  for (int tick = 1; tick <= 30; ++tick) EXPECT_FALSE(state.Tick()) << tick;
  EXPECT_EQ(state.CountdownText(), "00:00");
  EXPECT_TRUE(state.Tick());  // the 31st tick
  EXPECT_EQ(state.CountdownText(), "00:00");
  // A new code restarts the countdown at 30.
  state.NewCode();
  EXPECT_EQ(state.Remaining(), 30);

  // With Activate(true) the tiles show four asterisks, Code is empty and a tick does not expire
  // anything. Deactivate clears the tiles.
  state.Activate(true);
  EXPECT_EQ(state.Tiles(), "****");
  EXPECT_EQ(state.Code(), "");
  EXPECT_FALSE(state.Tick());
  state.Deactivate();
  EXPECT_EQ(state.Tiles(), "");
}

TEST(AuthCode, CodesAreSpreadOverAllDigits) {
  AuthCodeState state;
  state.Activate(false);
  // One counter for each possible four-digit code, indexed by its numeric value.
  std::vector<int> seen(10000, 0);
  int distinct = 0;
  for (int i = 0; i < 2000; ++i) {
    state.NewCode();
    // Adds 1 only when the slot was still 0 before the increment, counting distinct codes.
    distinct += seen[static_cast<std::size_t>(std::stoi(state.Code()))]++ == 0;
  }
  // The expected count is 10000 × (1 − e^(−0.2)), about 1813, so 1700 leaves room for chance while
  // still failing a narrow spread.
  EXPECT_GT(distinct, 1700);  // 2000 draws from 10000 values give about 1810 distinct ones
}

namespace {

using Minutes = std::chrono::minutes;
using GuardTime = PairingGuard::Clock::time_point;
// A fixed instant on the guard's clock, so no test depends on the real time.
const GuardTime kGuardStart = GuardTime(std::chrono::seconds(1800000000));

// Wrong codes given one a second from `t` until the budget is spent; the time of the spending code.
GuardTime SpendOnCodes(PairingGuard& guard, GuardTime t) {
  // Each attempt is one second after the previous, so attempts stay well inside one day.
  for (int i = 0; i < 100; ++i, t += std::chrono::seconds(1)) {
    if (guard.RecordWrong(t)) return t;
  }
  ADD_FAILURE() << "the budget was never spent";
  return t;
}

}  // namespace

// Nine wrong codes leave pairing allowed. In the first round, SpendOnCodes's code at t is the
// tenth, which starts the first pause.
TEST(PairingGuard, TenWrongCodesPauseForTenMinutesAndEachFurtherPauseDoubles) {
  PairingGuard guard;
  GuardTime t = kGuardStart;
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(guard.RecordWrong(t + std::chrono::seconds(i))) << i;
  EXPECT_TRUE(guard.MayPair(t + std::chrono::seconds(9)));
  // The pauses: 10, 20, 40, 80, 160, 320 minutes, then 8 hours for good.
  const int expected[] = {10, 20, 40, 80, 160, 320, 480, 480, 480};
  for (int pause = 0; pause < 9; ++pause) {
    SCOPED_TRACE(pause);
    const GuardTime spent = SpendOnCodes(guard, t);
    const PairingGuard::Status status = guard.GetStatus(spent);
    EXPECT_TRUE(status.paused);
    EXPECT_EQ(status.reason, PairingGuard::Reason::WrongCodes);
    EXPECT_EQ(status.pausedUntil - spent, Minutes(expected[pause]));
    EXPECT_EQ(status.pauses, pause + 1);
    // Pairing stays refused until the last second of the pause, and is allowed again from its end.
    EXPECT_FALSE(guard.MayPair(spent + Minutes(expected[pause]) - std::chrono::seconds(1)));
    t = spent + Minutes(expected[pause]);
    EXPECT_TRUE(guard.MayPair(t));
  }
  // A successful pairing ends the doubling and the counts: ten codes again for a 10-minute pause.
  guard.RecordSuccess();
  // After the success, ten fresh codes give a 10-minute pause and the failed-pairing count is back
  // to 0.
  const GuardTime spent = SpendOnCodes(guard, t);
  EXPECT_EQ(guard.GetStatus(spent).pausedUntil - spent, Minutes(10));
  EXPECT_EQ(guard.GetStatus(spent).failedPairings, 0);
}

TEST(PairingGuard, APatientGuesserGetsWellUnderAHundredCodesADay) {
  // Tries again the minute pairing is allowed, five wrong codes per pairing, for four simulated days.
  PairingGuard guard;
  std::vector<int> perDay(4, 0);
  // One step per simulated minute across four days. Steps inside a pause are skipped.
  for (GuardTime t = kGuardStart; t < kGuardStart + std::chrono::hours(96); t += Minutes(1)) {
    if (!guard.MayPair(t)) continue;
    // The day index runs 0 to 3 from the distance to the start.
    const auto day = static_cast<std::size_t>((t - kGuardStart) / std::chrono::hours(24));
    bool spent = false;
    // Stops early when a code spends the budget, and every pairing is then recorded as failed.
    for (int code = 0; code < PairingGuard::kWrongPerPairing && !spent; ++code) {
      ++perDay[day];
      spent = guard.RecordWrong(t);
    }
    guard.RecordFailedPairing(t);
  }
  // The first day allows exactly 80 codes. Each later day stays at 30 or fewer, yet day three
  // still gets 20 or more, showing the pauses slow the guesser without locking them out.
  EXPECT_EQ(perDay[0], 80);
  for (std::size_t day = 1; day < perDay.size(); ++day) EXPECT_LE(perDay[day], 30) << "day " << day;
  EXPECT_GE(perDay[3], 20);  // still trying: the bound, not a lock-out, holds them
  // The failed-pairing count equals all codes tried divided by the codes per pairing.
  EXPECT_EQ(guard.GetStatus(kGuardStart + std::chrono::hours(96)).failedPairings,
            (perDay[0] + perDay[1] + perDay[2] + perDay[3]) / PairingGuard::kWrongPerPairing);
}

TEST(PairingGuard, FivePairingsThatFailPauseAsWell) {
  // A stranger who starts pairings and lets them run out (two minutes each) without ever guessing.
  PairingGuard guard;
  GuardTime t = kGuardStart;
  // Four pairings two minutes apart do not pause, and pairing is still allowed after them.
  for (int i = 0; i < 4; ++i, t += Minutes(2)) EXPECT_FALSE(guard.RecordFailedPairing(t)) << i;
  EXPECT_TRUE(guard.MayPair(t));
  // The fifth failed pairing pauses, with the reason set to failed pairings rather than wrong
  // codes.
  EXPECT_TRUE(guard.RecordFailedPairing(t));
  const PairingGuard::Status status = guard.GetStatus(t);
  EXPECT_TRUE(status.paused);
  EXPECT_EQ(status.reason, PairingGuard::Reason::FailedPairings);
  EXPECT_EQ(status.failedPairings, 5);
  // Over a day of this: far fewer pairings than the 720 that two minutes each would allow.
  int pairings = 5;
  // Tries again every two minutes for the rest of the day, skipping paused times.
  for (; t < kGuardStart + std::chrono::hours(24); t += Minutes(2)) {
    if (!guard.MayPair(t)) continue;
    ++pairings;
    guard.RecordFailedPairing(t);
  }
  // 45 or fewer pairings in the day, against the 720 that two-minute steps would allow.
  EXPECT_LE(pairings, 45);
}

TEST(PairingGuard, ResumeLiftsThePauseButKeepsTheDoubling) {
  PairingGuard guard;
  const GuardTime spent = SpendOnCodes(guard, kGuardStart);
  // Resume ends the pause at once but keeps the pause count, so the next pause is the second, 20
  // minutes.
  guard.Resume(spent + Minutes(1));
  EXPECT_TRUE(guard.MayPair(spent + Minutes(1)));
  EXPECT_FALSE(guard.GetStatus(spent + Minutes(1)).paused);
  // A fresh budget, and the next pause is the second one.
  const GuardTime again = SpendOnCodes(guard, spent + Minutes(2));
  EXPECT_EQ(guard.GetStatus(again).pausedUntil - again, Minutes(20));
}

TEST(PairingGuard, CodesOlderThanADayLeaveTheBudget) {
  PairingGuard guard;
  // Nine wrong codes at the start, one below the budget.
  for (int i = 0; i < 9; ++i) guard.RecordWrong(kGuardStart + std::chrono::seconds(i));
  // A day later nine more are allowed before the tenth within a day spends the budget.
  const GuardTime later = kGuardStart + std::chrono::hours(24) + Minutes(1);
  // More than a day later the first nine have left the window, so nine new ones pass and the tenth
  // spends the budget.
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(guard.RecordWrong(later + std::chrono::seconds(i))) << i;
  EXPECT_TRUE(guard.RecordWrong(later + std::chrono::seconds(9)));
}

TEST(PairingGuard, TheStateSurvivesARestartAndBrokenTextsAreIgnored) {
  PairingGuard guard;
  GuardTime t = kGuardStart;
  // Builds a state with one pause behind it, a failed pairing, a wrong code and then a second
  // pause.
  t = SpendOnCodes(guard, t) + Minutes(10);
  guard.RecordFailedPairing(t);
  guard.RecordWrong(t);
  const GuardTime spent = SpendOnCodes(guard, t + Minutes(1));  // the second pause: 20 minutes
  const std::string saved = guard.Save();

  PairingGuard restarted;
  // Loaded five minutes into the second pause. The restored pause still ends 20 minutes after it
  // began.
  restarted.Load(saved, spent + Minutes(5));
  const PairingGuard::Status status = restarted.GetStatus(spent + Minutes(5));
  EXPECT_TRUE(status.paused);
  EXPECT_EQ(status.pausedUntil, spent + Minutes(20));
  EXPECT_EQ(status.pauses, 2);
  EXPECT_EQ(status.reason, PairingGuard::Reason::WrongCodes);
  EXPECT_EQ(status.failedPairings, guard.GetStatus(spent).failedPairings);
  // Saving the loaded state gives back the same text.
  EXPECT_EQ(restarted.Save(), saved);
  // The doubling goes on where it was.
  const GuardTime third = SpendOnCodes(restarted, spent + Minutes(20));
  // The count carries over, so the third pause is 40 minutes.
  EXPECT_EQ(restarted.GetStatus(third).pausedUntil - third, Minutes(40));

  // Each of these texts is rejected as a whole. A guard that loads one may pair at once and has no
  // pauses.
  for (const char* broken : {"", "2|1|0|0|0||", "1|x|0|0|0||", "1|1|0|9|0||", "1|1|0|0|0|5 a|", "1|1|0|0|0",
                             "1|1|0|0|0|||", "1|-1|0|0|0||"}) {
    PairingGuard fresh;
    fresh.Load(broken, kGuardStart);
    EXPECT_TRUE(fresh.MayPair(kGuardStart)) << broken;
    EXPECT_EQ(fresh.GetStatus(kGuardStart).pauses, 0) << broken;
  }
}

TEST(PairingGuard, APauseNeverReachesFurtherThanItsLongestLength) {
  // The clock was set back by a year after the pause began (or the kept text says so).
  PairingGuard guard;
  const GuardTime spent = SpendOnCodes(guard, kGuardStart);
  // A year before the pause began on the guard's clock.
  const GuardTime earlier = spent - std::chrono::hours(24 * 365);
  // Seen from that earlier time, the pause ends at most kLongestPause later, not a year and more
  // away.
  EXPECT_EQ(guard.GetStatus(earlier).pausedUntil, earlier + PairingGuard::kLongestPause);
  EXPECT_TRUE(guard.MayPair(earlier + PairingGuard::kLongestPause));
  PairingGuard loaded;
  // A loaded text whose stored end is far past the load time is held to the same limit.
  loaded.Load("1|3|9999999999|1|4||", kGuardStart);
  EXPECT_EQ(loaded.GetStatus(kGuardStart).pausedUntil, kGuardStart + PairingGuard::kLongestPause);
}

TEST(ControllerSettings, ChangesAreValidatedAndSaved) {
  const std::string path = ::testing::TempDir() + "duv_controller_settings.sqlite";
  std::remove(path.c_str());
  TestController c("id");
  ASSERT_EQ(c.Start(path), 0) << "detail " << c.StartErrorDetail();

  // Three characters are refused, so the fixed code stays off.
  c.SetFixedAuthCode(true, "123");  // a fixed code has exactly four characters
  EXPECT_FALSE(c.GetSettings().useFixedAuthCode);
  c.SetFixedAuthCode(true, "4321");
  EXPECT_TRUE(c.GetSettings().useFixedAuthCode);
  EXPECT_EQ(c.GetSettings().fixedAuthCode, "4321");

  // A reserved folder that does not exist is refused, so the video setting keeps using the last
  // folder.
  c.SetVideoFolder(false, ::testing::TempDir() + "no/such/folder");  // a reserved folder must exist
  EXPECT_TRUE(c.GetSettings().videoUseLastFolder);
  c.SetAudioFolder(false, ::testing::TempDir());
  EXPECT_FALSE(c.GetSettings().audioUseLastFolder);
  EXPECT_EQ(c.GetSettings().audioReservedFolderPath, ::testing::TempDir());

  SettingsRecord changed = c.GetSettings();
  // The udp port is checked with the other fields. One value out of range discards the whole
  // change, including the authOnlyNewDevice change.
  changed.udpPort = 80;  // outside 1024..49151: the whole change is ignored
  changed.authOnlyNewDevice = false;
  c.ApplySettings(changed);
  EXPECT_TRUE(c.GetSettings().authOnlyNewDevice);
  c.Stop();

  // What was accepted is in the database for the next start.
  TestController again("id");
  ASSERT_EQ(again.Start(path), 0);
  const SettingsRecord stored = again.GetSettings();
  EXPECT_EQ(stored.id, 1);
  EXPECT_TRUE(stored.useFixedAuthCode);
  EXPECT_EQ(stored.fixedAuthCode, "4321");
  EXPECT_FALSE(stored.audioUseLastFolder);
  EXPECT_EQ(stored.audioReservedFolderPath, ::testing::TempDir());
  again.Stop();
  std::remove(path.c_str());
}

TEST(ControllerSettings, StartWithWindowsIsTheAutorunEntry) {
  const std::string path = ::testing::TempDir() + "duv_controller_autorun.sqlite";
  std::remove(path.c_str());
  // The autorun entry is cleared first, so the first start sees it off.
  ASSERT_TRUE(VuzErurid::SetAutoRun(false));
  {
    TestController c("id");
    ASSERT_EQ(c.Start(path), 0) << "detail " << c.StartErrorDetail();
    EXPECT_FALSE(c.GetSettings().startWithWindows);
    SettingsRecord changed = c.GetSettings();
    changed.startWithWindows = true;
    // Applying the settings writes the entry, and ApplySettings reports success.
    EXPECT_TRUE(c.ApplySettings(changed));
    EXPECT_TRUE(VuzErurid::IsAutoRunRegistered()) << "the entry is written with the settings";
    EXPECT_TRUE(c.GetSettings().startWithWindows);

    changed.udpPort = 80;  // outside 1024..49151: refused as a whole, and said so
    changed.startWithWindows = false;
    // A change with an out-of-range port returns false and leaves the entry as it was.
    EXPECT_FALSE(c.ApplySettings(changed));
    EXPECT_TRUE(VuzErurid::IsAutoRunRegistered());
    c.Stop();
  }
  {
    TestController again("id");
    ASSERT_EQ(again.Start(path), 0);
    // On start the setting is taken from the entry, not only from the file.
    EXPECT_TRUE(again.GetSettings().startWithWindows) << "read from the entry at start";
    SettingsRecord changed = again.GetSettings();
    changed.startWithWindows = false;
    EXPECT_TRUE(again.ApplySettings(changed));
    // Turning the setting off deletes the entry.
    EXPECT_FALSE(VuzErurid::IsAutoRunRegistered()) << "the entry is deleted";
    again.Stop();
  }
  // Leaves the entry cleared after the test.
  VuzErurid::SetAutoRun(false);
  std::remove(path.c_str());
}

namespace {

// The next message to the phone's socket as `show` puts it, or what came instead: "closed", "silence"
// (nothing within five seconds) or "unparsable".
std::string ReadMessage(SocketHandle s, const std::function<std::string(const RemotePacket&)>& show) {
  bool disconnected = false;
  std::uint8_t type = 0;
  std::string payload;
  if (!RecvFrame(s, disconnected, type, payload, 5000)) return disconnected ? "closed" : "silence";
  RemotePacket reply;
  if (!reply.Parse(payload)) return "unparsable";
  return show(reply);
}

// Shows a reply as "<resultcode> <resultmsg>", for example "3 Need Auth".
std::string ReadResult(SocketHandle s) {
  return ReadMessage(s, [](const RemotePacket& r) { return r.GetValue("resultcode") + " " + r.GetValue("resultmsg"); });
}

}  // namespace

TEST(ControllerPairing, EndsWithUserCancelWhenTheUserOrTheStopEndsIt) {
  // The same flow runs twice: once ended by the window's cancel and once by stopping the
  // controller.
  for (const bool byStop : {false, true}) {
    SCOPED_TRACE(byStop ? "stop" : "cancel");
    const std::string path = ::testing::TempDir() + "duv_controller_pairing.sqlite";
    std::remove(path.c_str());
    CodeWindow window;
    TestController c("id");
    c.SetAuthCodeWindow(&window);
    ASSERT_EQ(c.Start(path), 0) << "detail " << c.StartErrorDetail();
    const SocketHandle phone = sock::CreateTcp();
    ASSERT_TRUE(sock::Connect(phone, sock::kLoopback, c.TcpPort()));
    // A login from a phone id that is not yet authorised gets "3 Need Auth" and brings up the code
    // window.
    ASSERT_TRUE(SendFrame(phone, 1, R"({"cmd":"login","udid":"u1","name":"n","platform":"ios","protocolver":"1.6"})"));
    EXPECT_EQ(ReadResult(phone), "3 Need Auth");
    EXPECT_TRUE(window.IsVisible());
    if (byStop) {
      c.Stop();
    } else {
      window.handler->OnAuthCodeCancel(&window);
    }
    // Either way the phone gets "7 User Cancel", then the connection closes and the window is
    // hidden.
    EXPECT_EQ(ReadResult(phone), "7 User Cancel");
    EXPECT_EQ(ReadResult(phone), "closed");
    EXPECT_FALSE(window.IsVisible());
    sock::Close(phone);
    c.Stop();
    std::remove(path.c_str());
  }
}

// The main window dims itself before the pairing popup comes up, and clears before it goes: each event
// arrives while the popup is still as it was.
TEST(ControllerPairing, TheMainWindowHearsOfThePopupBeforeItChanges) {
  // Logs whether the window was visible at each event. "shown" and "hidden" mean the event came
  // before the window changed. The "late" forms mean it came after.
  class Sink final : public IZunRemoeCtrlerEvent {
   public:
    explicit Sink(CodeWindow& window) : window(window) {}
    void* GetMainWnd(CVuzEruridController*) override { return nullptr; }
    void OnPopupShown(CVuzEruridController*) override { log.push_back(window.IsVisible() ? "shown late" : "shown"); }
    void OnPopupHidden(CVuzEruridController*) override { log.push_back(window.IsVisible() ? "hidden" : "hidden late"); }
    void OnPcNameChanged(const std::string&) override {}
    void OnTutorialStart() override {}
    void OnTutorialClose() override {}
    void OnPromotionClosed() override {}
    void ChangeLanguage(const std::string&) override {}
    void OnAppNotice() override {}
    void OnPortChanged() override {}
    CodeWindow& window;
    std::vector<std::string> log;
  };
  CodeWindow window;
  TestController c("id");
  Sink sink(window);
  c.SetAuthCodeWindow(&window);
  c.SetEventSink(&sink);
  // Showing the window when it is already visible, or hiding it when it is already hidden, sends
  // no second event.
  c.ShowAuthCodeWnd(false);
  EXPECT_TRUE(window.IsVisible());
  c.ShowAuthCodeWnd(false);  // already up: no second event
  c.HideAuthCodeWnd(0);
  EXPECT_FALSE(window.IsVisible());
  c.HideAuthCodeWnd(0);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"shown", "hidden"}));
  // The sink is cleared before it is destroyed, while the controller still exists.
  c.SetEventSink(nullptr);
}

// --- players --------------------------------------------------------------------------------------------

TEST_F(ControllerFixture, VideoCommandsBecomeOneExecuteCall) {
  // The rows show four things. A missing or empty required parameter drops the command. Caption
  // sync actions "ff" and "rew" become "forward" and "backward", and "pause" is dropped. A
  // playlist array becomes the argument list. An empty position after an A-B action leaves only
  // the action.
  ExpectExecuteCalls(
      video,
      {
          {R"({"cmd":"play","targetapp":"direziraz"})", "play 0"},
          {R"({"cmd":"captionsync","param":{"action":"ff"},"targetapp":"direziraz"})", "captionsync [forward] 0"},
          {R"({"cmd":"captionsync","param":{"action":"rew"},"targetapp":"direziraz"})", "captionsync [backward] 0"},
          {R"({"cmd":"captionsync","param":{"action":"default"},"targetapp":"direziraz"})", "captionsync [default] 0"},
          {R"({"cmd":"captionsync","param":{"action":"pause"},"targetapp":"direziraz"})", nullptr},
          {R"({"cmd":"playwithplaylist","targetapp":"direziraz"})", "playwithplaylist 0"},
          {R"({"cmd":"playwithplaylist","param":{"ppathlist":["a","b"]},"targetapp":"direziraz"})",
           "playwithplaylist [a|b] 0"},
          {R"({"cmd":"removeplayitem","param":{"ppath":"C:/a"},"targetapp":"direziraz"})", "removeplayitem [C:/a] 0"},
          {R"({"cmd":"removeplayitem","param":{"ppath":""},"targetapp":"direziraz"})", nullptr},
          {R"({"cmd":"changeplayorder","param":{"ppath":"a","order":"2"},"targetapp":"direziraz"})",
           "changeplayorder [a|2] 0"},
          {R"({"cmd":"changeplayorder","param":{"ppath":"a"},"targetapp":"direziraz"})", nullptr},
          {R"({"cmd":"abrepeat","param":{"action":"seta","pos":"10"},"targetapp":"direziraz"})",
           "abrepeat [seta|10] 0"},
          {R"({"cmd":"abrepeat","param":{"action":"setb","pos":""},"targetapp":"direziraz"})", "abrepeat [setb] 0"},
          {R"({"cmd":"abrepeat","targetapp":"direziraz"})", nullptr},
          {R"({"cmd":"setpos","param":{"pos":"100"},"targetapp":"direziraz"})", "setpos [100] 0"},
          {R"({"cmd":"setpos","targetapp":"direziraz"})", nullptr},
          {R"({"cmd":"setcaptionlang","param":{"lcid":"1042"},"targetapp":"direziraz"})", "setcaptionlang [1042] 0"},
          {R"({"cmd":"volume","param":{"action":"up"},"targetapp":"direziraz"})", "volume [up] 0"},
      });
}

TEST_F(ControllerFixture, AudioCommandsBecomeOneExecuteCall) {
  // The rows show five things. Preset -1 gets "off" as its name, and any other preset needs a
  // name. A tab index with leading digits, such as "12ab", is read as 12, while "a1" or a play
  // index "x" drops the command. Tab indices become the extra text "0,2". Malformed JSON is
  // dropped.
  ExpectExecuteCalls(
      audio,
      {
          {R"({"cmd":"play","targetapp":"dazorodi"})", "play 0"},
          {R"({"cmd":"seteqpreset","param":{"presetindex":"-1"},"targetapp":"dazorodi"})", "seteqpreset [-1|off] 0"},
          {R"({"cmd":"seteqpreset","param":{"presetindex":"3"},"targetapp":"dazorodi"})", nullptr},
          {R"({"cmd":"seteqpreset","param":{"presetindex":"3","name":"Rock"},"targetapp":"dazorodi"})",
           "seteqpreset [3|Rock] 0"},
          {R"({"cmd":"removeplayitem","param":{"tabindex":"a1","playindex":"2"},"targetapp":"dazorodi"})", nullptr},
          {R"({"cmd":"removeplayitem","param":{"tabindex":"12ab","playindex":"2"},"targetapp":"dazorodi"})",
           "removeplayitem [2] 12"},
          {R"({"cmd":"playplayitem","param":{"tabindex":"1","playindex":"x"},"targetapp":"dazorodi"})", nullptr},
          {R"({"cmd":"addtoplaylist","param":{"ppathlist":["a"],"tabindices":["0","2"]},"targetapp":"dazorodi"})",
           "addtoplaylist [a] 0 extra=0,2"},
          {R"({"cmd":"addtoplaylist","param":{"ppathlist":["a"],"tabindices":["0"/>"]},"targetapp":"dazorodi"})",
           nullptr},
          {R"({"cmd":"addtoplaylist","param":{"ppathlist":["a"]},"targetapp":"dazorodi"})", nullptr},
          {R"({"cmd":"changeplayorder","param":{"tabindex":"1","playindex":"2","order":"3"},"targetapp":"dazorodi"})",
           "changeplayorder [2|3] 1"},
          {R"({"cmd":"removetab","param":{"tabindex":"4"},"targetapp":"dazorodi"})", "removetab 4"},
          {R"({"cmd":"renametab","param":{"tabindex":"4"},"targetapp":"dazorodi"})", nullptr},
          {R"({"cmd":"renametab","param":{"tabindex":"4","name":"N"},"targetapp":"dazorodi"})", "renametab [N] 4"},
      });
}

TEST_F(ControllerFixture, OpenTabIsConfirmedOnlyWhenAccepted) {
  // Accepted by the player, the command is echoed to the phone as its confirmation.
  const char* text = R"({"cmd":"opentab","param":{"name":"Mix"},"targetapp":"dazorodi"})";
  EXPECT_EQ(Route(text), "queued {\"cmd\":\"opentab\",\"param\":{\"name\":\"Mix\"},\"targetapp\":\"dazorodi\"}\n");
  audio.result = -1;
  // Refused with -1, it still reaches the player but no reply is queued, so Route reports the
  // call.
  EXPECT_EQ(Route(text), "audio opentab");  // called, nothing queued
}

TEST_F(ControllerFixture, SessionOpenReportsBothPlayers) {
  // The fixture's session is closed, so this test opens its own and starts from empty records.
  controller.OnDisconnected(&host);
  video.running = true;
  video.executed.clear();
  audio.executed.clear();
  FakeHost phone;
  phone.SetPeerInfo({"p", "P", "android", "1.0"});
  controller.OnConnected(&phone);
  EXPECT_TRUE(video.phoneConnected);
  EXPECT_TRUE(audio.phoneConnected);
  // Three opening reports in this order: the video player's run state, the audio player's state,
  // and the audio player's run state.
  ASSERT_EQ(phone.queued.size(), 3u);
  EXPECT_EQ(phone.queued[0],
            "{\"cmd\":\"run\",\"launchedver\":\"\",\"param\":{\"state\":\"on\"},\"requiredver\":\"2.3.3\","
            "\"targetapp\":\"direziraz\"}\n");
  EXPECT_EQ(phone.queued[1], "{\"cmd\":\"state\",\"param\":{\"playstate\":\"close\"},\"targetapp\":\"dazorodi\"}\n");
  EXPECT_EQ(phone.queued[2],
            "{\"cmd\":\"run\",\"launchedver\":\"\",\"param\":{\"state\":\"notinstalled\"},\"requiredver\":"
            "\"2.1.2\",\"targetapp\":\"dazorodi\"}\n");
  // Reset when reported, and again once the player's own reports reach the phone.
  EXPECT_EQ(video.executed, (std::vector<std::string>{"reset", "reset"}));
  EXPECT_TRUE(audio.executed.empty());
  // A running audio player is asked for its settings, playlist and lyrics first.
  controller.OnPlayerRunning(&audio);
  EXPECT_EQ(audio.executed, (std::vector<std::string>{"settinginfo 0", "playlist 0", "lyricsyncrefresh 0", "reset"}));
  // An installed player that is closed reports "off".
  VuzErurid::WriteRegistryText(VuzErurid::RegistryRoot::LocalMachine, "SOFTWARE\\NORVALE\\DIREZIRAZ\\", "ProgramPath",
                               "C:\\p.exe");
  phone.queued.clear();
  controller.OnPlayerClosed(&video);
  ASSERT_EQ(phone.queued.size(), 2u);
  EXPECT_NE(phone.queued[1].find("\"state\":\"off\""), std::string::npos);
  VuzErurid::DeleteRegistryValue(VuzErurid::RegistryRoot::LocalMachine, "SOFTWARE\\NORVALE\\DIREZIRAZ\\",
                                 "ProgramPath");
  // Without a session, and for an unknown controller, nothing is sent.
  RecordingPlayer stranger{"x", commands.calls};
  phone.queued.clear();
  controller.OnPlayerRunning(&stranger);
  controller.OnPlayerClosed(&stranger);
  EXPECT_TRUE(phone.queued.empty());
  // After the session ends, player events and SendJson queue nothing, and the players are told the
  // phone left.
  controller.OnDisconnected(&phone);
  EXPECT_FALSE(video.phoneConnected);
  controller.OnPlayerRunning(&video);
  controller.OnPlayerClosed(&video);
  controller.SendJson("{}\n", &video);
  EXPECT_TRUE(phone.queued.empty());
}

TEST_F(ControllerFixture, PlayerReportsWaitForTheSessionsOpeningReports) {
  controller.OnDisconnected(&host);
  video.running = true;
  // A state reply converted on the window thread while the session opens.
  video.onPresence = [&] { controller.SendJson("{\"cmd\":\"state\"}\n", &video); };
  FakeHost phone;
  phone.SetPeerInfo({"p", "P", "ios", "1.0"});
  controller.OnConnected(&phone);
  ASSERT_FALSE(phone.queued.empty());
  RemotePacket first;
  ASSERT_TRUE(first.Parse(phone.queued[0]));
  EXPECT_EQ(first.cmd, "run");
  // Only the audio player's own "close" state is queued. The video player's early report is held
  // back rather than sent before the opening reports.
  EXPECT_EQ(Queued(phone, "state").size(), 1u);          // the audio player's "close" only
  // Once the session is open, the same report goes through.
  controller.SendJson("{\"cmd\":\"state\"}\n", &video);  // afterwards they pass
  EXPECT_EQ(Queued(phone, "state").size(), 2u);
  video.onPresence = nullptr;
  controller.OnDisconnected(&phone);
}

TEST_F(ControllerFixture, LoginReplyNamesTheInstalledPlayers) {
  const std::string plus = "SOFTWARE\\NORVALE\\DIREZIRAZPLUS\\";
  const std::string audioKey = "SOFTWARE\\NORVALE\\DAZORODI\\";
  using VuzErurid::RegistryRoot;
  // Asks for a login reply and parses the first direct send. The reply goes through SendTo, not
  // the queue.
  const auto reply = [&] {
    host.sent.clear();
    controller.SendLoginReply(kInvalidSocket, 0, &host, "u", "n", "android", "1.6");
    RemotePacket p;
    EXPECT_TRUE(p.Parse(host.sent.at(0)));
    return p;
  };
  // With no program paths, both players are reported as not installed and carry no required
  // version.
  RemotePacket none = reply();
  EXPECT_EQ(none.GetValue("zunplayerinstalled"), "0");
  EXPECT_EQ(none.GetValue("zunaudioinstalled"), "0");
  EXPECT_FALSE(none.HasValue("zunplayerrequiredver"));
  EXPECT_FALSE(none.HasValue("zunaudiorequiredver"));
  // A program path makes the video player installed, with its required and launched versions.
  VuzErurid::WriteRegistryText(RegistryRoot::LocalMachine, plus, "ProgramPath", "C:\\Video Player\\v.exe");
  RemotePacket video = reply();
  EXPECT_EQ(video.GetValue("zunplayerinstalled"), "1");
  EXPECT_EQ(video.GetValue("zunplayerrequiredver"), "2.3.3");
  EXPECT_TRUE(video.HasValue("zunplayerlaunchedver"));
  EXPECT_EQ(video.GetValue("zunaudioinstalled"), "0");
  // The key remains but the path is empty, which counts as not installed.
  VuzErurid::WriteRegistryText(RegistryRoot::LocalMachine, plus, "ProgramPath", "");  // key kept, path empty
  VuzErurid::WriteRegistryText(RegistryRoot::LocalMachine, audioKey, "ProgramPath", "C:\\a.exe");
  RemotePacket audio = reply();
  EXPECT_EQ(audio.GetValue("zunplayerinstalled"), "0");
  EXPECT_EQ(audio.GetValue("zunaudioinstalled"), "1");
  EXPECT_EQ(audio.GetValue("zunaudiorequiredver"), "2.1.2");
  // Both program paths are removed again after the test.
  VuzErurid::DeleteRegistryValue(RegistryRoot::LocalMachine, plus, "ProgramPath");
  VuzErurid::DeleteRegistryValue(RegistryRoot::LocalMachine, audioKey, "ProgramPath");
}

// The login reply names a player as installed only when this PC has a controller that can drive it.
TEST_F(ControllerFixture, LoginReplyLeavesOutAPlayerWithoutItsController) {
  const std::string plus = "SOFTWARE\\NORVALE\\DIREZIRAZPLUS\\";
  const std::string audioKey = "SOFTWARE\\NORVALE\\DAZORODI\\";
  using VuzErurid::RegistryRoot;
  VuzErurid::WriteRegistryText(RegistryRoot::LocalMachine, plus, "ProgramPath", "C:\\Video Player\\v.exe");
  VuzErurid::WriteRegistryText(RegistryRoot::LocalMachine, audioKey, "ProgramPath", "C:\\a.exe");
  // Packs both installed flags and whether each required version is present into one string, for
  // example "10-+".
  const auto flags = [&] {
    host.sent.clear();
    controller.SendLoginReply(kInvalidSocket, 0, &host, "u", "n", "android", "1.6");
    RemotePacket p;
    EXPECT_TRUE(p.Parse(host.sent.at(0)));
    return p.GetValue("zunplayerinstalled") + p.GetValue("zunaudioinstalled") +
           (p.HasValue("zunaudiorequiredver") ? "+" : "-") + (p.HasValue("zunplayerrequiredver") ? "+" : "-");
  };
  EXPECT_EQ(flags(), "11++");
  // Without an audio controller, the audio player is reported missing even though its path is
  // registered.
  controller.SetPlayerControllers(&video, nullptr);
  EXPECT_EQ(flags(), "10-+");
  controller.SetPlayerControllers(nullptr, &audio);
  EXPECT_EQ(flags(), "01+-");
  // Restores both controllers for the fixture's teardown.
  controller.SetPlayerControllers(&video, &audio);
  VuzErurid::DeleteRegistryValue(RegistryRoot::LocalMachine, plus, "ProgramPath");
  VuzErurid::DeleteRegistryValue(RegistryRoot::LocalMachine, audioKey, "ProgramPath");
}

namespace {

// Shows a message as "<cmd> <resultcode><pingid>", so a login reply reads "login 3" and a pong
// "pong 42".
std::string ReadCmd(SocketHandle s) {
  return ReadMessage(
      s, [](const RemotePacket& r) { return r.cmd + " " + r.GetValue("resultcode") + r.GetParam("pingid"); });
}

}  // namespace

// Hostile first messages cost their own connection only: no reply, the connection closes, and the PC is
// free for the next phone. Inside a session the same messages are dropped and the session goes on.
TEST(ControllerPairing, MalformedMessagesAreDroppedFirstAndInsideASession) {
  const std::string path = ::testing::TempDir() + "duv_controller_malformed.sqlite";
  std::remove(path.c_str());
  CodeWindow window;
  TestController c("id");
  c.SetAuthCodeWindow(&window);
  ASSERT_EQ(c.Start(path), 0) << "detail " << c.StartErrorDetail();
  const std::string login = R"({"cmd":"login","udid":"u1","name":"n","platform":"ios","protocolver":"1.0"})";
  // 2000 nested opening brackets, a deep input for the JSON parser.
  const std::string deep(2000, '[');
  const struct {
    std::uint8_t type;
    std::string text;
  } bad[] = {
      {1, deep},
      {1, std::string(2000, '[') + std::string(2000, ']')},
      {1, R"({"cmd":"login","udid":"u1","x":)" + std::string(3000, '{')},
      {1, "not json"},
      {1, "[1,2]"},
      {1, R"({"cmd":5,"udid":"u1"})"},
      {1, R"({"cmd":"login","udid":7})"},
      {1, R"({"cmd":"login"})"},
      {1, R"({"cmd":"pair","udid":"u1"})"},
      {1, std::string("\0", 1) + login},
      {0, login},
      {2, login},
      {255, login},
  };
  // Each bad message is sent as the first frame on a new connection. The controller closes it
  // without a reply and stays idle with no code window.
  for (const auto& m : bad) {
    SCOPED_TRACE(std::to_string(m.type) + " " + m.text.substr(0, 40));
    const SocketHandle phone = sock::CreateTcp();
    ASSERT_TRUE(sock::Connect(phone, sock::kLoopback, c.TcpPort()));
    ASSERT_TRUE(SendFrame(phone, m.type, m.text));
    EXPECT_EQ(ReadCmd(phone), "closed");
    sock::Close(phone);
    EXPECT_TRUE(c.IsIdle());
    EXPECT_FALSE(window.IsVisible());
  }

  const SocketHandle phone = sock::CreateTcp();
  ASSERT_TRUE(sock::Connect(phone, sock::kLoopback, c.TcpPort()));
  ASSERT_TRUE(SendFrame(phone, 1, login));
  EXPECT_EQ(ReadCmd(phone), "login 3");
  // The same messages are sent while the pairing waits for a code, followed by the code "1234".
  for (const auto& m : bad) ASSERT_TRUE(SendFrame(phone, m.type, m.text));  // during the pairing
  ASSERT_TRUE(SendFrame(phone, 1, R"({"cmd":"auth","authcode":"1234"})"));
  // Only the three JSON messages that parse get "Invalid Request"; the rest are ignored.
  std::string replies;
  // Reads "login 1" replies until another one ends the run. The expected text shows three
  // rejections and then "login 0".
  for (;;) {
    const std::string r = ReadCmd(phone);
    replies += r + ";";
    if (r != "login 1") break;
  }
  EXPECT_EQ(replies, "login 1;login 1;login 1;login 0;");
  // Inside the session the same messages are dropped. A ping after them still gets its pong, and
  // the session stays open.
  for (const auto& m : bad) ASSERT_TRUE(SendFrame(phone, m.type, m.text));  // inside the session
  ASSERT_TRUE(SendFrame(phone, 1, R"({"cmd":"ping","param":{"pingid":"42"},"targetapp":"vuzerurid"})"));
  EXPECT_EQ(ReadCmd(phone), "pong 42");
  EXPECT_TRUE(c.IsSessionOpen());
  sock::Close(phone);
  c.Stop();
  std::remove(path.c_str());
}

// --- the windows that follow the session and the relay ------------------------------------------------

namespace {

// Records notices under a mutex, since the controller can deliver them from its own threads. The
// condition variable lets a test wait for a given number of notices.
class RecordingNotifyWindow final : public INotifyWindow {
 public:
  void Post(unsigned message) override {
    const std::lock_guard<std::mutex> lock(mutex);
    events.push_back("post " + std::to_string(message));
    changed.notify_all();
  }
  void OnRelayStateChanged(bool online) override {
    const std::lock_guard<std::mutex> lock(mutex);
    events.push_back(online ? "relay online" : "relay offline");
    changed.notify_all();
  }
  // Waits up to ten seconds for at least `count` notices and returns false if they do not come.
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= count; });
  }
  // Returns a copy taken under the lock, so the test reads a stable list.
  std::vector<std::string> Events() {
    const std::lock_guard<std::mutex> lock(mutex);
    return events;
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(ControllerFixture, SessionPhoneNameIsTheNameOfTheLoginThatHoldsTheSession) {
  // The name given at the fixture's login, reported only while its session is open.
  EXPECT_EQ(controller.SessionPhoneName(), "Phone");
  controller.OnDisconnected(&host);
  EXPECT_EQ(controller.SessionPhoneName(), "");
}

TEST(ControllerRelay, RegisteredWindowsHearWhenTheRelayComesAndGoes) {
  sock::Startup();
  // A listener on a loopback port chosen by the system stands in for the relay that findRelay
  // points to.
  const SocketHandle listener = sock::CreateTcp();
  ASSERT_TRUE(sock::Bind(listener, sock::kLoopback, 0));
  ASSERT_TRUE(sock::Listen(listener, 4));
  const std::uint16_t port = sock::LocalPort(listener);

  const std::string path = ::testing::TempDir() + "duv_controller_relay.sqlite";
  std::remove(path.c_str());
  TestController c("id");
  RelayServices services;
  services.internetAvailable = [] { return true; };
  services.findRelay = [port](std::string& address, std::uint16_t& relayPort) {
    address = "127.0.0.1";
    relayPort = port;
    return true;
  };
  c.SetRelayServices(services);
  RecordingNotifyWindow window;
  RecordingNotifyWindow gone;
  c.RegisterNotifyWindow(&window);
  // A window registered and then unregistered before the start hears nothing at all.
  c.RegisterNotifyWindow(&gone);
  c.UnregisterNotifyWindow(&gone);
  ASSERT_EQ(c.Start(path), 0) << "detail " << c.StartErrorDetail();

  // The relay accepts the registration, then drops the connection; the PC registers again.
  ASSERT_EQ(sock::WaitReadable(listener, 10000), 1);
  SocketHandle pc = sock::Accept(listener);
  ASSERT_TRUE(IsValidSocket(pc));
  std::string line;
  char c1 = 0;
  while (sock::WaitReadable(pc, 5000) == 1 && sock::Recv(pc, &c1, 1) == 1 && c1 != '\n') line.push_back(c1);
  EXPECT_EQ(line, "loginhost,0,id");
  // Accepting the registration brings the relay online, which the window hears as its first
  // notice.
  const std::string ok = "loginhost,1,0\n";
  bool lost = false;
  int error = 0;
  ASSERT_EQ(SendAll(pc, ok.data(), ok.size(), lost, error), static_cast<long>(ok.size()));
  ASSERT_TRUE(window.WaitFor(1));
  EXPECT_NE(c.RelayState(), 0);
  // Closing the relay's side is heard as "relay offline".
  sock::Close(pc);
  ASSERT_TRUE(window.WaitFor(2));
  EXPECT_EQ(window.Events(), (std::vector<std::string>{"relay online", "relay offline"}));

  c.Stop();
  // The relay is already offline at the stop, so no further notice is sent.
  EXPECT_EQ(window.Events().size(), 2u) << "no relay: nothing more at the stop";
  EXPECT_TRUE(gone.Events().empty());
  sock::Close(listener);
  std::remove(path.c_str());
}
