/*
 * Tests two controller parts against recording fakes. InputControl turns phone mouse and keyboard
 * packets into device calls, and each call is recorded as one text line. PowerControl runs a
 * 30-second countdown for reboot, poweroff and sleep, and a seconds timer, both driven by a clock
 * the fixture moves by hand. Both power fakes write to one shared EventLog, so messages to the
 * phone, window changes, disconnects and carried actions are checked in the order they happened.
 * While a session is open, a confirmed action waits as pending until it closes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "controller/input.h"
#include "controller/power.h"
#include "net/remote_packet.h"
#include "pc_fakes.h"

using namespace VuzErurid::Controller;
using namespace VuzErurid::Controller::Testing;

namespace {

// An empty target leaves "targetapp" unset; the default matches the target in the expected
// messages below.
RemotePacket Packet(const std::string& cmd, const StringMap& params, const std::string& target = "vuzerurid") {
  RemotePacket p;
  p.SetCmd(cmd);
  if (!target.empty()) p.SetValue("targetapp", target);
  for (const auto& [k, v] : params) p.SetParam(k, v);
  return p;
}

}  // namespace

TEST(Input, MouseCommands) {
  // Each event reads "mouse flags dx dy dz". A left click gives 2 then 4, a right click 8 then 16,
  // and both together the sums 10 and 20; with swapped buttons, left and right exchange codes. A
  // move beyond the int range is held at 2147483647.
  const struct {
    StringMap params;
    bool swapped;
    Events events;
  } cases[] = {
      {{{"action", "move"}, {"dx", "5"}, {"dy", "-7"}}, false, {"mouse 2049 5 -7 0"}},
      {{{"action", "move"}, {"dz", "120"}}, false, {"mouse 2049 0 0 120"}},  // only the wheel: one event
      {{{"action", "move"}, {"dx", "0"}, {"dy", ""}}, false, {}},            // nothing moves: no event
      {{{"action", "move"}}, false, {}},
      {{{"action", "move"}, {"dx", "12px"}}, false, {"mouse 2049 12 0 0"}},  // the leading number counts
      {{{"action", "move"}, {"dx", "99999999999"}}, false, {"mouse 2049 2147483647 0 0"}},
      {{{"action", "click"}, {"lclick", "y"}}, false, {"mouse 2 0 0 0", "mouse 4 0 0 0"}},
      {{{"action", "click"}, {"lclick", "y"}}, true, {"mouse 8 0 0 0", "mouse 16 0 0 0"}},
      {{{"action", "click"}, {"rclick", "y"}}, true, {"mouse 2 0 0 0", "mouse 4 0 0 0"}},
      {{{"action", "click"}, {"lclick", "y"}, {"rclick", "y"}}, false, {"mouse 10 0 0 0", "mouse 20 0 0 0"}},
      {{{"action", "click"}, {"lclick", "Y"}}, false, {}},  // flags are exact
      {{{"action", "click"}}, false, {}},
      {{{"action", "down"}, {"rclick", "y"}}, false, {"mouse 8 0 0 0"}},
      {{{"action", "up"}, {"lclick", "y"}}, false, {"mouse 4 0 0 0"}},
      {{{"action", "drag"}, {"lclick", "y"}}, false, {}},
      {{{"lclick", "y"}}, false, {}},
  };
  for (const auto& c : cases) {
    // A fresh device per case, so no events or swap setting carry over.
    RecordingInput device;
    device.swapped = c.swapped;
    InputControl input(&device);
    input.OnMouse(Packet("mouse", c.params));
    EXPECT_EQ(device.events, c.events) << Packet("mouse", c.params).Serialize() << " swapped " << c.swapped;
  }
}

TEST(Input, KeyboardCommands) {
  // The paste chord: 17 is pressed, 86 is pressed and released, then 17 is released; copy has the
  // same shape with 67.
  const Events paste = {"key 17 down", "key 86 down", "key 86 up", "key 17 up"};
  const struct {
    StringMap params;
    Events events;
  } cases[] = {
      {{{"action", "specialkey"}, {"key", "enter"}}, {"key 13 down", "key 13 up"}},
      {{{"action", "specialkey"}, {"key", "space"}}, {"key 32 down", "key 32 up"}},
      {{{"action", "specialkey"}, {"key", "backspace"}}, {"key 46 down", "key 46 up"}},  // Delete, not Backspace
      {{{"action", "specialkey"}, {"key", "copy"}}, {"key 17 down", "key 67 down", "key 67 up", "key 17 up"}},
      {{{"action", "specialkey"}, {"key", "paste"}}, paste},
      {{{"action", "specialkey"}, {"key", "Enter"}}, {}},
      {{{"action", "specialkey"}, {"key", ""}}, {}},
      {{{"action", "specialkey"}}, {}},
      {{{"action", "typetext"}, {"text", "x"}}, {}},
      {{{"action", "pastetext"}}, {}},  // the text is required
  };
  for (const auto& c : cases) {
    RecordingInput device;
    InputControl input(&device);
    input.OnKeyboard(Packet("keyboard", c.params));
    EXPECT_EQ(device.events, c.events) << Packet("keyboard", c.params).Serialize();
  }
}

TEST(Input, PasteTurnsLineFeedsIntoCrLfAndNeedsTheClipboard) {
  const struct {
    const char* text;
    const char* onClipboard;
  } cases[] = {
      {"one\ntwo\n", "one\r\ntwo\r\n"},
      {"a\r\nb", "a\r\r\nb"},  // a pair already there gets a second carriage return
      {"", ""},
      {"\xED\x95\x9C", "\xED\x95\x9C"},  // UTF-8 passes unchanged
  };
  // Each line feed gets a carriage return put before it, and the clipboard is set before the chord
  // is sent.
  for (const auto& c : cases) {
    RecordingInput device;
    InputControl input(&device);
    input.OnKeyboard(Packet("keyboard", {{"action", "pastetext"}, {"text", c.text}}));
    EXPECT_EQ(device.events, (Events{std::string("clipboard ") + c.onClipboard, "key 17 down", "key 86 down",
                                     "key 86 up", "key 17 up"}));
  }
  RecordingInput busy;
  busy.clipboardWorks = false;  // another program holds the clipboard: no keys
  InputControl input(&busy);
  input.OnKeyboard(Packet("keyboard", {{"action", "pastetext"}, {"text", "x"}}));
  EXPECT_EQ(busy.events, Events{"clipboard x"});
}

TEST(Input, ButtonsHeldAtTheSessionEndAreReleased) {
  RecordingInput device;
  InputControl input(&device);
  // Left and right go down and right comes up, so only left is held: the release sends its up code
  // 4 alone.
  input.OnMouse(Packet("mouse", {{"action", "down"}, {"lclick", "y"}, {"rclick", "y"}}));
  input.OnMouse(Packet("mouse", {{"action", "up"}, {"rclick", "y"}}));
  device.events.clear();
  input.ReleaseHeldButtons();
  EXPECT_EQ(device.events, Events{"mouse 4 0 0 0"});
  input.ReleaseHeldButtons();  // nothing held any more
  EXPECT_EQ(device.events.size(), 1u);

  device.swapped = true;  // held physical buttons are released as pressed
  // Swapped, a left click presses the code-8 button, so the release sends 16, that button's up
  // code, rather than 4.
  input.OnMouse(Packet("mouse", {{"action", "down"}, {"lclick", "y"}}));
  device.events.clear();
  input.ReleaseHeldButtons();
  EXPECT_EQ(device.events, Events{"mouse 16 0 0 0"});
}

namespace {

// Members are built in declaration order: the log comes before the two fakes that hold it by
// reference, and power comes last, reading the fixture's own now through the lambda.
struct PowerFixture : ::testing::Test {
  EventLog log;
  FakeLink link{log};
  RecordingPower recorder{log};
  std::int64_t now = 1000000;
  PowerControl power{link, &recorder, &recorder, [this] { return now; }};

  // Routes "exetimer" to the timer handler and every other command to the countdown handler.
  void Phone(const std::string& cmd, const StringMap& params = {}) { Phone(Packet(cmd, params)); }
  void Phone(const RemotePacket& p) {
    if (p.cmd == "exetimer") {
      power.OnExeTimer(p);
    } else {
      power.OnPowerCommand(p);
    }
  }
  // Each tick first moves the clock one second, so Tick always sees a new second; Ticks(29) ends
  // 29 seconds later.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ++now;
      power.Tick();
    }
  }
};

// Expected log line for a countdown message: Counting("reboot", 29) ends in
// {"count":"29","state":"run"}.
std::string Counting(const char* action, int count) {
  return std::string("send {\"cmd\":\"") + action + "\",\"param\":{\"count\":\"" + std::to_string(count) +
         "\",\"state\":\"run\"},\"targetapp\":\"vuzerurid\"}";
}
std::string Said(const char* action, const char* state) {
  return std::string("send {\"cmd\":\"") + action + "\",\"param\":{\"state\":\"" + state +
         "\"},\"targetapp\":\"vuzerurid\"}";
}
std::string Timer(const std::string& params) {
  return "send {\"cmd\":\"exetimer\",\"param\":{" + params + "},\"targetapp\":\"vuzerurid\"}";
}

}  // namespace

TEST_F(PowerFixture, CountdownRunsThenExecutesAfterTheSessionCloses) {
  Phone("reboot");
  EXPECT_TRUE(power.IsPowerWndVisible());
  Events expected{"window reboot 30"};
  // The window opens at 30; 29 ticks send counts 29 down to 1, and the thirtieth tick executes.
  Ticks(29);
  for (int left = 29; left >= 1; --left) expected.push_back(Counting("reboot", left));
  EXPECT_EQ(log.Take(), expected);
  Ticks(1);
  EXPECT_EQ(log.Take(), (Events{Said("reboot", "execute"), "window hidden", "disconnect"}));
  EXPECT_FALSE(power.IsPowerWndVisible());
  EXPECT_EQ(power.PendingAction(), kPowerRestart);
  Ticks(3);
  EXPECT_TRUE(log.Take().empty()) << "nothing happens before the session closes";
  // The fake link reports no session from here on, so closing carries out the pending reboot after
  // the relay is closed.
  link.open = false;
  power.OnSessionClosed();
  EXPECT_EQ(log.Take(), (Events{"relay closed", "carry reboot"}));
  power.OnSessionClosed();  // carried out once
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(PowerFixture, PhoneAndUserAnswerTheCountdown) {
  Phone("reboot");
  Ticks(2);
  Phone("poweroff");  // another action: the count-down starts again
  EXPECT_EQ(power.CountdownAction(), kPowerOff);
  EXPECT_EQ(power.CountdownLeft(), 30);
  log.Take();
  Phone("reboot", {{"action", "cancel"}});  // for the action no longer shown: nothing
  // Actions are exact: "Cancel" and "later" match nothing, and the countdown keeps its 30.
  Phone("poweroff", {{"action", "Cancel"}});
  Phone("poweroff", {{"action", "later"}});
  Phone("poweroff");  // the same action again changes nothing
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(power.CountdownLeft(), 30);
  Phone("poweroff", {{"action", "cancel"}});
  EXPECT_EQ(log.Take(), (Events{Said("poweroff", "cancel"), "window hidden"}));
  Ticks(40);                                   // a cancelled count-down never executes
  Phone("poweroff", {{"action", "execute"}});  // nor does a late execute
  EXPECT_TRUE(log.Take().empty());
  // Zero means no pending action.
  EXPECT_EQ(power.PendingAction(), 0);

  Phone("sleep", {{"action", "execute"}});  // not shown: nothing
  Phone("sleep");
  Phone("sleep", {{"action", "execute"}});
  EXPECT_EQ(log.Take(), (Events{"window sleep 30", Said("sleep", "execute"), "window hidden", "disconnect"}));
  EXPECT_EQ(power.PendingAction(), kPowerSleep);

  Phone("poweroff");
  power.CancelCountdown();  // the user's buttons
  // Confirming after a cancel finds no countdown shown and adds nothing to the log.
  power.ConfirmCountdown();
  EXPECT_EQ(log.Take(), (Events{"window poweroff 30", Said("poweroff", "cancel"), "window hidden"}));
  Phone("poweroff");
  power.ConfirmCountdown();
  EXPECT_EQ(log.Take(), (Events{"window poweroff 30", Said("poweroff", "execute"), "window hidden", "disconnect"}));
  EXPECT_EQ(power.PendingAction(), kPowerOff);  // the later confirmation replaces the earlier one
}

TEST_F(PowerFixture, ConfirmedWithoutASessionHappensAtOnce) {
  // With no session there is nothing to wait for: the confirmed sleep is carried out at once,
  // without a message to the phone or a disconnect, and nothing stays pending.
  link.open = false;
  Phone("sleep");
  power.ConfirmCountdown();
  EXPECT_EQ(log.Take(), (Events{"window sleep 30", "window hidden", "relay closed", "carry sleep"}));
  EXPECT_EQ(power.PendingAction(), 0);
}

TEST_F(PowerFixture, TimerFiresAtItsDeadline) {
  Phone("exetimer", {{"action", "sleep"}, {"seconds", "1"}});
  EXPECT_EQ(log.Take(), Events{Timer(R"("action":"sleep","count":"1","seconds":"1","state":"run")")});
  power.Tick();  // the same second: not yet
  EXPECT_TRUE(log.Take().empty());
  // One tick reaches the one-second deadline: the execute message and a disconnect follow, and the
  // timer is cleared while sleep stays pending for the session's close.
  Ticks(1);
  EXPECT_EQ(log.Take(), (Events{Timer(R"("action":"sleep","state":"execute")"), "disconnect"}));
  EXPECT_EQ(power.TimerAction(), kTimerNone);
  EXPECT_EQ(power.TimerDeadline(), 0);
  link.open = false;
  power.OnSessionClosed();
  EXPECT_EQ(log.Take(), (Events{"relay closed", "carry sleep"}));
}

TEST_F(PowerFixture, TimerSecondsEdges) {
  // Leading digits count, so "12abc" starts a 12-second timer; zero, negative, empty, non-numeric
  // and anything above 2147483647 start none.
  const struct {
    const char* seconds;
    bool starts;
  } cases[] = {
      {"2", true},           {"30", true},
      {"12abc", true},       {"2147483647", true},
      {"0", false},          {"-5", false},
      {"", false},           {"abc", false},
      {"2147483648", false}, {"99999999999999999999", false},  // beyond 64 bits
  };
  for (const auto& c : cases) {
    // Each case starts from no timer; the cancel's own message, if there is one, is discarded.
    Phone("exetimer", {{"action", "cancel"}});
    log.Take();
    Phone("exetimer", {{"action", "reboot"}, {"seconds", c.seconds}});
    const Events sent = log.Take();
    // A started timer sends exactly one state message; a rejected one sends nothing.
    EXPECT_EQ(sent.size(), c.starts ? 1u : 0u) << c.seconds;
    EXPECT_EQ(power.TimerAction(), c.starts ? kTimerRestart : kTimerNone) << c.seconds;
    Ticks(1);
    // Nothing fires within a second for any of them: a huge value never wraps round into "now".
    EXPECT_EQ(power.PendingAction(), 0) << c.seconds;
    EXPECT_TRUE(log.Take().empty()) << c.seconds;
  }
  Phone("exetimer", {{"action", "reboot"}});  // no seconds
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(PowerFixture, TimerStateCancelAndReplace) {
  // With no timer, "state" answers "none", while a cancel and an unknown action answer nothing, so
  // only one message is logged.
  Phone("exetimer", {{"action", "state"}});
  Phone("exetimer", {{"action", "cancel"}});  // none runs: nothing said
  Phone("exetimer", {{"action", "explode"}});
  EXPECT_EQ(log.Take(), Events{Timer(R"("action":"none")")});

  Phone("exetimer", {{"action", "poweroff"}, {"seconds", "100"}});
  // Ten ticks later the count reads 90, while seconds keeps the original 100.
  Ticks(10);
  Phone("exetimer", {{"action", "state"}});
  Phone("exetimer", {{"action", "reboot"}, {"seconds", "5"}});  // replaced without a cancel message
  EXPECT_EQ(log.Take(), (Events{Timer(R"("action":"poweroff","count":"100","seconds":"100","state":"run")"),
                                Timer(R"("action":"poweroff","count":"90","seconds":"100","state":"run")"),
                                Timer(R"("action":"reboot","count":"5","seconds":"5","state":"run")")}));
  Phone("exetimer", {{"action", "cancel"}});
  Phone("exetimer", {{"action", "state"}});
  // The cancel names the timer that replaced the first one, reboot.
  EXPECT_EQ(log.Take(), (Events{Timer(R"("action":"reboot","state":"cancel")"), Timer(R"("action":"none")")}));
  Ticks(10);
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(PowerFixture, TickerThreadDrivesTheTimer) {
  now = PowerControl::SystemSeconds();
  // Uses the real system clock, so the ticker thread, not Ticks, must advance the timer.
  PowerControl live{link, &recorder, &recorder, PowerControl::SystemSeconds};
  live.StartTicker();
  live.OnExeTimer(Packet("exetimer", {{"action", "poweroff"}, {"seconds", "1"}}));
  // Polls for at most 100 × 50 ms, five seconds, for the one-second timer to fire.
  for (int i = 0; i < 100 && live.PendingAction() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(live.PendingAction(), kPowerOff);
  live.StopTicker();
  const Events events = log.Take();
  // The start message, the execute message and the disconnect, in that order.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], Timer(R"("action":"poweroff","state":"execute")"));
  EXPECT_EQ(events[2], "disconnect");
}

// The test runs' stand-in for the real power functions: one line per action, appended; nothing when the
// file cannot be written.
TEST(PowerRecorder, AppendsEachActionAsALine) {
  const std::string path = ::testing::TempDir() + "duv_power_actions.log";
  // The recorder appends, so a file left by an earlier run is removed first.
  std::remove(path.c_str());
  auto recorder = CreateRecordingPowerActions(path);
  ASSERT_NE(recorder, nullptr);
  recorder->Carry(kPowerOff);
  recorder->Carry(kPowerSleep);
  recorder->Carry(kPowerRestart);
  // A code with no name is recorded as "unknown".
  recorder->Carry(9);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char buffer[256] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n), "poweroff\nsleep\nreboot\nunknown\n");
  std::remove(path.c_str());

  // The folder does not exist, so the file cannot be written.
  auto nowhere = CreateRecordingPowerActions(::testing::TempDir() + "no such folder/x/actions.log");
  nowhere->Carry(kPowerOff);  // records nothing, and does nothing else
}
