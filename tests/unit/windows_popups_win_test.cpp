// The power count-down popup, the skinned message box and the status window, driven through window
// messages with the English language library and read back through their texts and positions. The power
// popup follows a real PowerControl whose session and power functions are recording fakes; its second
// ticks are Tick() calls made here.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "windows/program_windows_win.h"
#include "windows/message_box_win.h"
#include "windows/power_option_window_win.h"
#include "windows/status_window_win.h"
#include "ui/caption_bar_win.h"
#include "base/text.h"
#include "pc_fakes.h"
#include "win_test_support.h"

using namespace VuzErurid;
using App::CMessageWnd;
using App::CPowerOptionWnd;
using App::CSWnd;
using Controller::PowerControl;
using Controller::RemotePacket;
using Controller::Testing::EventLog;
using Controller::Testing::FakeLink;
using Controller::Testing::RecordingPower;
using WinTest::Pump;
using WinTest::RectIn;
using WinTest::TextOf;

namespace {

// GDI+ and the English language library for the whole suite.
WinTest::UiEnvironment* const kEnvironment = &WinTest::AddUiEnvironment(DUV_LANG_DIR);

// Searches every descendant, not only the direct children, because EnumChildWindows walks nested
// windows as well. The lambda captures nothing, so it can convert to the callback pointer, and the
// id and the out pointer travel through the LPARAM instead. The result is nullptr when no
// descendant has the id.
HWND ChildById(HWND parent, int id) {
  HWND found = nullptr;
  struct Search {
    int id;
    HWND* found;
  } search{id, &found};
  ::EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (::GetDlgCtrlID(child) == s->id) {
          *s->found = child;
          // Returning FALSE stops the walk at the first match, so if two descendants share an id,
          // the one met first in enumeration order wins.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  // Stays nullptr if the callback never matched.
  return found;
}

// Notifies the parent the way a button would, synchronously, instead of clicking the button
// itself. The click therefore works whatever the button's visibility. lParam is null when no child
// has the id.
void Click(HWND parent, int id) {
  ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ChildById(parent, id)));
}

// Builds a request as the phone would send it. The action parameter is set only when non-empty.
// The targetapp value set here comes back in every packet the control sends in the logs below.
RemotePacket Command(const std::string& cmd, const std::string& action = "") {
  RemotePacket packet;
  packet.SetCmd(cmd);
  packet.SetValue("targetapp", "vuzerurid");
  if (!action.empty()) packet.SetParam("action", action);
  return packet;
}

// ---- the power popup ----

class PowerPopup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window.Create());
    window.SetControl(&power);
  }
  void TearDown() override {
    window.SetControl(nullptr);
    window.Destroy();
  }
  bool Visible() { return ::IsWindowVisible(window.Handle()) != FALSE; }

  // Member order matters: log is built first because link and actions hold it, and window comes
  // before power because power is given its address.
  EventLog log;
  FakeLink link{log};
  RecordingPower actions{log};
  CPowerOptionWnd window;
  // The last argument is a function returning 1000 on every call.
  PowerControl power{link, &actions, &window, [] { return std::int64_t{1000}; }};
};

TEST_F(PowerPopup, APowerOffRequestShowsItsTextsAndTheCountFrom30) {
  power.OnPowerCommand(Command("poweroff"));
  // OnPowerCommand only queues the change for the window, so nothing shows until the queue is
  // pumped.
  EXPECT_FALSE(Visible()) << "the change reaches the window through its own queue";
  Pump();
  ASSERT_TRUE(Visible());
  EXPECT_EQ(window.Title(), "Your phone asked to shut down this PC");
  EXPECT_EQ(window.CountText(), "30");
  // The first description starts with a space, so count and description join into "30 seconds
  // until it shuts down" in the window text below, where title, that line and the rest are
  // separated by "\n".
  EXPECT_EQ(window.DescriptionFirst(), " seconds until it shuts down");
  EXPECT_EQ(window.DescriptionRest(), "Save your work, or press Cancel to keep the PC on.");
  EXPECT_EQ(TextOf(window.Handle()),
            "Your phone asked to shut down this PC\n30 seconds until it shuts down\n"
            "Save your work, or press Cancel to keep the PC on.");
  EXPECT_EQ(TextOf(ChildById(window.Handle(), CPowerOptionWnd::kExecuteId)), "Shut down now");
  EXPECT_EQ(TextOf(ChildById(window.Handle(), CPowerOptionWnd::kCancelId)), "Cancel");
  EXPECT_NE(::GetWindowLongPtrW(window.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  RECT client{};
  ::GetClientRect(window.Handle(), &client);
  // Another test asserts the same 460 by 380 for the whole window rectangle, so the popup has no
  // frame around its client area.
  EXPECT_EQ(client.right, 460);
  EXPECT_EQ(client.bottom, 380);

  // One tick takes the count from 30 to 29 and rewrites the window text as well.
  power.Tick();
  Pump();
  EXPECT_EQ(window.CountText(), "29");
  EXPECT_NE(TextOf(window.Handle()).find("\n29 seconds until it shuts down"), std::string::npos);
}

TEST_F(PowerPopup, TheButtonsSitSideBySideCentredBelowTheText) {
  // The popup is not closed between commands; each differing option restarts the count, as the
  // next test checks.
  for (const char* cmd : {"poweroff", "reboot", "sleep"}) {
    SCOPED_TRACE(cmd);
    power.OnPowerCommand(Command(cmd));
    Pump();
    HWND execute = ChildById(window.Handle(), CPowerOptionWnd::kExecuteId);
    HWND cancel = ChildById(window.Handle(), CPowerOptionWnd::kCancelId);
    const RECT e = RectIn(execute, window.Handle());
    const RECT c = RectIn(cancel, window.Handle());
    EXPECT_EQ(e.bottom - e.top, 40);
    EXPECT_EQ(c.bottom - c.top, 40);
    EXPECT_EQ(c.right - c.left, 110);
    // Execute is at least as wide as Cancel, and for the restart option at least 130, so its label
    // may need more room.
    EXPECT_GE(e.right - e.left, std::string(cmd) == "reboot" ? 130 : 110);
    EXPECT_EQ(c.left - e.right, 10);
    EXPECT_EQ(e.top, c.top);
    // The left margin of Execute matches the right margin of Cancel within one pixel, which allows
    // an odd leftover width. With Execute at 110, the pair takes 230 and leaves 115 on each side.
    EXPECT_LE(std::abs((e.left - 0) - (460 - c.right)), 1) << "centred as a pair";
    EXPECT_GT(e.top, 100);
    EXPECT_LE(e.bottom, 380);
  }
}

// After two ticks the count is 28. A repeated reboot request keeps both count and texts, while
// switching to sleep resets the count to 30 and reloads every text.
TEST_F(PowerPopup, AnotherOptionRestartsAt30AndTheSameOptionChangesNothing) {
  power.OnPowerCommand(Command("reboot"));
  Pump();
  power.Tick();
  power.Tick();
  Pump();
  ASSERT_EQ(window.CountText(), "28");
  power.OnPowerCommand(Command("reboot"));
  Pump();
  EXPECT_EQ(window.CountText(), "28") << "the same option changes nothing";
  EXPECT_EQ(window.Title(), "Your phone asked to restart this PC");

  power.OnPowerCommand(Command("sleep"));
  Pump();
  EXPECT_EQ(window.CountText(), "30");
  EXPECT_EQ(window.Title(), "Your phone asked to put this PC to sleep");
  EXPECT_EQ(window.DescriptionFirst(), " seconds until it sleeps");
  EXPECT_EQ(TextOf(ChildById(window.Handle(), CPowerOptionWnd::kExecuteId)), "Sleep now");
  EXPECT_TRUE(Visible());
}

TEST_F(PowerPopup, CountsDownToTheEndAndThenHides) {
  power.OnPowerCommand(Command("poweroff"));
  Pump();
  // Drops what the request itself logged, so the log holds only what the ticks produce.
  log.Take();
  // 29 ticks bring the count to 1. Each tick sends that tick's count to the phone.
  for (int i = 0; i < 29; ++i) power.Tick();
  Pump();
  EXPECT_EQ(window.CountText(), "1");
  EXPECT_TRUE(Visible());
  // The 30th tick sends execute and disconnects, but leaves the action pending instead of carrying
  // it out, as the final assertion shows.
  power.Tick();
  Pump();
  EXPECT_FALSE(Visible());
  const std::vector<std::string> events = log.Take();
  ASSERT_EQ(events.size(), 29u + 2u);  // 29 to 1, execute, disconnect
  EXPECT_EQ(events.front(), R"(send {"cmd":"poweroff","param":{"count":"29","state":"run"},"targetapp":"vuzerurid"})");
  EXPECT_EQ(events[28], R"(send {"cmd":"poweroff","param":{"count":"1","state":"run"},"targetapp":"vuzerurid"})");
  EXPECT_EQ(events[29], R"(send {"cmd":"poweroff","param":{"state":"execute"},"targetapp":"vuzerurid"})");
  EXPECT_EQ(events[30], "disconnect");
  EXPECT_EQ(power.PendingAction(), Controller::kPowerOff);
}

// Each way the user at the PC answers: what the phone is sent and what is carried out once the session ends.
struct AnswerCase {
  const char* name;
  std::function<void(HWND)> answer;
  const char* state;
  bool carried;
};

// The same popup serves every case: each pass raises a new reboot request after the previous
// answer has hidden it.
TEST_F(PowerPopup, TheUsersAnswers) {
  const AnswerCase cases[] = {
      {"Cancel", [](HWND w) { Click(w, CPowerOptionWnd::kCancelId); }, "cancel", false},
      {"close button", [](HWND w) { ::SendMessageW(w, WM_CLOSE, 0, 0); }, "cancel", false},
      {"Execute", [](HWND w) { Click(w, CPowerOptionWnd::kExecuteId); }, "execute", true},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    power.OnPowerCommand(Command("reboot"));
    Pump();
    ASSERT_TRUE(Visible());
    // Discards the request's own events, so only the answer and the session's end are compared.
    log.Take();
    c.answer(window.Handle());
    Pump();
    EXPECT_FALSE(Visible());
    // Only an executed answer makes the session's end disconnect, close the relay and carry out
    // the reboot. After a cancel, closing the session adds no event.
    power.OnSessionClosed();
    std::vector<std::string> expected = {std::string(R"(send {"cmd":"reboot","param":{"state":")") + c.state +
                                         R"("},"targetapp":"vuzerurid"})"};
    if (c.carried) {
      expected.push_back("disconnect");
      expected.push_back("relay closed");
      expected.push_back("carry reboot");
    }
    EXPECT_EQ(log.Take(), expected);
    EXPECT_FALSE(power.IsPowerWndVisible());
  }
}

TEST_F(PowerPopup, EscapeAndEnterCancelUnlessExecuteHasTheFocus) {
  // Keys reach the popup once the user has clicked it (it comes up without taking the focus).
  const struct {
    const char* name;
    UINT key;
    // 0 gives the focus to the popup itself, so no button has it.
    int focus;  // 0: the window itself, no button
    const char* state;
  } cases[] = {{"Escape", VK_ESCAPE, 0, "cancel"},
               {"Enter away from the buttons", VK_RETURN, 0, "cancel"},
               {"Escape on Execute", VK_ESCAPE, CPowerOptionWnd::kExecuteId, "cancel"},
               {"Enter on Execute", VK_RETURN, CPowerOptionWnd::kExecuteId, "execute"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    power.OnPowerCommand(Command("sleep"));
    Pump();
    ASSERT_TRUE(Visible());
    // Focus is given explicitly because the popup comes up without taking it. Only Enter on
    // Execute executes; every other combination cancels.
    HWND focus = c.focus ? ChildById(window.Handle(), c.focus) : window.Handle();
    ::SetFocus(focus);
    log.Take();
    // as typed: the keys go to the window with the focus
    ::PostMessageW(focus, WM_KEYDOWN, c.key, 1);
    ::PostMessageW(focus, WM_KEYUP, c.key, static_cast<LPARAM>(0xC0000001u));
    Pump(true);
    EXPECT_FALSE(Visible());
    const std::vector<std::string> said = log.Take();
    // Only the first event is compared, since an execute answer is followed by further events.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(),
              std::string(R"(send {"cmd":"sleep","param":{"state":")") + c.state + R"("},"targetapp":"vuzerurid"})");
    // Closes the session and empties the log, so what an executed sleep logs does not carry into
    // the next case.
    power.OnSessionClosed();
    log.Take();
  }
}

TEST_F(PowerPopup, OnAMonitorOfAnotherScaleEverythingTakesThatScale) {
  power.OnPowerCommand(Command("poweroff"));
  Pump();
  HWND popup = window.Handle();
  HWND cancel = ChildById(popup, CPowerOptionWnd::kCancelId);
  // Measures the outer window rectangle, frame included.
  const auto size = [](HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return std::pair<LONG, LONG>{r.right - r.left, r.bottom - r.top};
  };
  ASSERT_EQ(size(popup), (std::pair<LONG, LONG>{460, 380}));
  ASSERT_EQ(size(cancel), (std::pair<LONG, LONG>{110, 40}));
  // The last pass returns to 96 dpi, so sizes must shrink back to the base figures and not only
  // grow.
  for (const int dpi : {144, 192, 96}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    RECT at{};
    ::GetWindowRect(popup, &at);
    // Keeps the top-left corner and scales the size by dpi/96, as the system would suggest. At 144
    // dpi that is 690 by 570.
    RECT suggested{at.left, at.top, at.left + 460 * dpi / 96, at.top + 380 * dpi / 96};
    ::SendMessageW(popup, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    Pump();
    const View::UiScale scale(dpi);
    EXPECT_EQ(window.Scale().Dpi(), dpi);
    EXPECT_EQ(size(popup), (std::pair<LONG, LONG>{scale.Px(460), scale.Px(380)}));
    EXPECT_EQ(size(cancel), (std::pair<LONG, LONG>{scale.Px(110), scale.Px(40)}));
    // A button centred in the caption strip has its bottom at (Px(30)+Px(20))/2. With the unscaled
    // figures that is (30+20)/2 = 25: top at 5 and height 20.
    EXPECT_EQ(RectIn(ChildById(popup, View::CCaptionBarWnd::kCloseId), popup).bottom, (scale.Px(30) + scale.Px(20)) / 2)
        << "the caption's close button, centred in the caption strip at that scale";
    // the buttons keep to the window, side by side
    const RECT execute = RectIn(ChildById(popup, CPowerOptionWnd::kExecuteId), popup);
    const RECT cancelAt = RectIn(cancel, popup);
    EXPECT_EQ(cancelAt.left - execute.right, scale.Px(10));
    EXPECT_LE(cancelAt.bottom, scale.Px(380));
    EXPECT_EQ(window.Title(), "Your phone asked to shut down this PC") << "the texts stay";
  }
}

// The power control calls the window from its network and ticker threads: the window follows on its own.
TEST_F(PowerPopup, RequestsFromAnotherThreadReachTheWindowThroughItsQueue) {
  // Both calls finish on the other thread before join returns. The popup still stays hidden until
  // this thread pumps, because the changes are queued to the window's thread.
  std::thread network([this] {
    power.OnPowerCommand(Command("sleep"));
    power.Tick();
  });
  network.join();
  EXPECT_FALSE(Visible());
  Pump();
  EXPECT_TRUE(Visible());
  EXPECT_EQ(window.Title(), "Your phone asked to put this PC to sleep");
  // The tick ran after the request on the same thread, so the count already reads 29 when the
  // window first shows.
  EXPECT_EQ(window.CountText(), "29");
  // A cancel from a third thread is also seen only after the window's queue is pumped.
  std::thread user([this] { power.CancelCountdown(); });
  user.join();
  Pump();
  EXPECT_FALSE(Visible());
}

TEST_F(PowerPopup, ALanguageChangeReadsEveryTextAgainAndKeepsTheCount) {
  power.OnPowerCommand(Command("poweroff"));
  Pump();
  power.Tick();
  Pump();
  // The language library is shared by the whole suite. The test switches back to English at the
  // end so later tests still read English texts.
  ASSERT_TRUE(kEnvironment->Select("ko"));
  // ReloadText rereads every text from the selected library but leaves the count at 29.
  window.ReloadText();
  EXPECT_EQ(window.Title(), "휴대폰에서 PC 종료를 요청했습니다");
  EXPECT_EQ(window.CountText(), "29");
  EXPECT_EQ(window.DescriptionFirst(), "초 후에 PC가 꺼집니다");
  EXPECT_EQ(TextOf(ChildById(window.Handle(), CPowerOptionWnd::kExecuteId)), "지금 끄기");
  EXPECT_EQ(TextOf(ChildById(window.Handle(), CPowerOptionWnd::kCancelId)), "취소");
  ASSERT_TRUE(kEnvironment->Select("en"));
  window.ReloadText();
  EXPECT_EQ(window.Title(), "Your phone asked to shut down this PC");
  EXPECT_EQ(TextOf(ChildById(window.Handle(), CPowerOptionWnd::kCancelId)), "Cancel");
}

TEST_F(PowerPopup, AnOptionOutsideTheThreeShowsQuestionMarks) {
  window.SetOption(7);
  EXPECT_EQ(window.Title(), "???");
  EXPECT_EQ(window.ExecuteText(), "???");
  EXPECT_EQ(window.DescriptionFirst(), "");
  EXPECT_EQ(window.DescriptionRest(), "");
  EXPECT_EQ(window.CountText(), "30");
  window.SetOption(1);
  EXPECT_EQ(window.ExecuteText(), "Shut down now");
}

// ---- the message box ----

struct BoxRun {
  HWND box = nullptr;
  // The first child of the box, as RunBox finds it.
  HWND wnd = nullptr;  // the message window inside it
  std::string message;
  // Only buttons that are visible when the box is inspected are listed, sorted by their left edge.
  std::vector<std::string> buttons;  // visible labels, left to right
  RECT boxRect{};
  std::function<void(const BoxRun&)> act;
};

// The timer callback has no context argument, so the run it fills is reached through this global.
BoxRun* currentRun = nullptr;

// Runs a box and, from a timer inside its modal loop, looks at it and answers with `act`.
int RunBox(const std::string& text, const std::string& title, UINT type, BoxRun& run) {
  currentRun = &run;
  // ZunMessageBox blocks in its modal loop on this thread, and a thread timer with no window fires
  // from inside that loop every 50 ms.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    BoxRun& r = *currentRun;
    // The box is found by the library's title constant, not by the title passed in.
    HWND box = ::FindWindowW(nullptr, App::kMessageBoxTitle);
    // Returns early until the box exists. The r.box check makes the inspection run once even if
    // another tick is already queued.
    if (!box || r.box) return;
    ::KillTimer(nullptr, id);
    r.box = box;
    ::GetWindowRect(box, &r.boxRect);
    r.wnd = ::GetWindow(box, GW_CHILD);
    r.message = TextOf(r.wnd);
    std::vector<std::pair<LONG, std::string>> shown;
    // Only the OK and Cancel ids are collected. The close button is left out of the labels.
    for (int id : {CMessageWnd::kOkId, CMessageWnd::kCancelId}) {
      HWND button = ChildById(r.wnd, id);
      if (button && ::IsWindowVisible(button)) shown.push_back({RectIn(button, r.wnd).left, TextOf(button)});
    }
    std::sort(shown.begin(), shown.end());
    for (auto& s : shown) r.buttons.push_back(s.second);
    r.act(r);
  });
  const int answer = App::ZunMessageBox(nullptr, text, title, type);
  ::KillTimer(nullptr, timer);
  currentRun = nullptr;
  return answer;
}

TEST(SkinnedMessageBox, ModesOfTheTypes) {
  EXPECT_EQ(App::MessageModeOf(MB_OK), 1);
  EXPECT_EQ(App::MessageModeOf(MB_OKCANCEL), 2);
  EXPECT_EQ(App::MessageModeOf(MB_YESNO), 3);
  EXPECT_EQ(App::MessageModeOf(MB_YESNO | MB_ICONQUESTION), 3);
  // A retry/cancel type falls back to the single-button mode, and icon flags do not change the
  // mode.
  EXPECT_EQ(App::MessageModeOf(MB_RETRYCANCEL), 1);
}

struct ButtonCase {
  UINT type;
  // Other ids go to the message window as a button click.
  int id;  // clicked in the message window; 0: the exit's UM_CLOSE_MESSAGEBOX to the box
  int expected;
  std::vector<std::string> labels;
};

// The OK id answers IDYES in a yes/no box and IDOK otherwise, the Cancel id answers IDNO or
// IDCANCEL, and both the close button and UM_CLOSE_MESSAGEBOX answer IDCLOSE.
TEST(SkinnedMessageBox, EachButtonGivesItsAnswer) {
  const ButtonCase cases[] = {
      {MB_YESNO, CMessageWnd::kOkId, IDYES, {"Yes", "No"}},
      {MB_YESNO, CMessageWnd::kCancelId, IDNO, {"Yes", "No"}},
      {MB_YESNO, CMessageWnd::kCloseId, IDCLOSE, {"Yes", "No"}},
      {MB_YESNO, 0, IDCLOSE, {"Yes", "No"}},
      {MB_OKCANCEL, CMessageWnd::kOkId, IDOK, {"OK", "Cancel"}},
      {MB_OKCANCEL, CMessageWnd::kCancelId, IDCANCEL, {"OK", "Cancel"}},
      {MB_OK, CMessageWnd::kOkId, IDOK, {"OK"}},
      {MB_OK, CMessageWnd::kCloseId, IDCLOSE, {"OK"}},
      {MB_OK, 0, IDCLOSE, {"OK"}},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " id " << c.id);
    BoxRun run;
    // Posts instead of sending, so the answer is handled by the box's own loop after the timer
    // callback has returned.
    run.act = [&c](const BoxRun& r) {
      if (c.id == 0) {
        ::PostMessageW(r.box, App::UM_CLOSE_MESSAGEBOX, 0, 0);
      } else {
        ::PostMessageW(r.wnd, WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), 0);
      }
    };
    EXPECT_EQ(RunBox("Install the new version?", "DuvOdedov2", c.type, run), c.expected);
    EXPECT_EQ(run.buttons, c.labels);
    EXPECT_EQ(run.message, "Install the new version?");
    EXPECT_FALSE(::IsWindow(run.box)) << "the box is gone once it answered";
  }
}

TEST(SkinnedMessageBox, OneShortWordGivesTheLeastWidthAndTheButtonsSitBelowTheMessage) {
  BoxRun run;
  RECT ok{};
  RECT close{};
  // The OK and close rectangles are in the message window's coordinates; width and height are the
  // whole box's.
  run.act = [&](const BoxRun& r) {
    ok = RectIn(ChildById(r.wnd, CMessageWnd::kOkId), r.wnd);
    close = RectIn(ChildById(r.wnd, CMessageWnd::kCloseId), r.wnd);
    ::PostMessageW(r.box, App::UM_CLOSE_MESSAGEBOX, 0, 0);
  };
  RunBox("Hi", "DuvOdedov2", MB_OK, run);
  const int width = run.boxRect.right - run.boxRect.left;
  const int height = run.boxRect.bottom - run.boxRect.top;
  EXPECT_EQ(width, 260);
  EXPECT_GE(height, 114 + 10);
  EXPECT_EQ(ok.right - ok.left, 90);
  EXPECT_EQ(ok.bottom - ok.top, 30);
  EXPECT_EQ(ok.left, (260 - 100) / 2);
  // The top depends on the box height. A box of exactly 124 would put the OK button's top at 74.
  EXPECT_EQ(ok.top, height - 114 + 50 + 14);
  EXPECT_EQ(close.right, 260 - 5);
  EXPECT_EQ(close.top, 5);
}

TEST(SkinnedMessageBox, OnAMonitorOfAnotherScaleTheBoxTakesItsSizesThere) {
  BoxRun run;
  RECT box{};
  RECT ok{};
  run.act = [&](const BoxRun& r) {
    RECT suggested = r.boxRect;
    ::SendMessageW(r.box, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    ::GetWindowRect(r.box, &box);
    ok = RectIn(ChildById(r.wnd, CMessageWnd::kOkId), r.wnd);
    ::PostMessageW(r.box, App::UM_CLOSE_MESSAGEBOX, 0, 0);
  };
  RunBox("Hi", "DuvOdedov2", MB_OK, run);
  // The rectangle was recorded before the scale change, so it still shows the 100 % size.
  EXPECT_EQ(run.boxRect.right - run.boxRect.left, 260) << "made at 100 %";
  EXPECT_EQ(box.right - box.left, 520) << "the least width at 200 %";
  EXPECT_EQ(ok.right - ok.left, 180);
  EXPECT_EQ(ok.bottom - ok.top, 60);
  // At 200 % every figure doubles: the least width of 520 and the 180-wide button give a left edge
  // of (520-200)/2 = 160.
  EXPECT_EQ(ok.left, (520 - 200) / 2);
}

TEST(SkinnedMessageBox, ALongMessageWidensTheBoxUpTo860) {
  BoxRun run;
  run.act = [](const BoxRun& r) { ::PostMessageW(r.box, App::UM_CLOSE_MESSAGEBOX, 0, 0); };
  // A single unbroken word cannot wrap, so the box grows until it reaches its limit of 860.
  const std::string text(400, 'w');  // one word far wider than 800 pixels
  RunBox(text, "DuvOdedov2", MB_OK, run);
  EXPECT_EQ(run.boxRect.right - run.boxRect.left, 860);
  EXPECT_EQ(run.message, text);
}

// Keys typed into the running box one after the other, each to the window that has the focus then.
std::vector<UINT> pendingKeys;

// Types one key per tick, to whichever window has the focus at that moment. A Tab therefore moves
// where the next key lands. The timer kills itself on the first tick with nothing left.
void CALLBACK TypeNextKey(HWND, UINT, UINT_PTR id, DWORD) {
  if (pendingKeys.empty()) {
    ::KillTimer(nullptr, id);
    return;
  }
  const UINT key = pendingKeys.front();
  pendingKeys.erase(pendingKeys.begin());
  HWND focus = ::GetFocus();
  ::PostMessageW(focus, WM_KEYDOWN, key, 1);
  // Space also gets a WM_CHAR, as typing would produce.
  if (key == VK_SPACE) ::PostMessageW(focus, WM_CHAR, L' ', 1);
  ::PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

TEST(SkinnedMessageBox, EnterPressesTheFocusedOrTheDefaultButtonEscapeCancels) {
  struct KeyCase {
    const char* name;
    UINT type;
    // False leaves the focus where the box puts it, on the first button, as the first case shows.
    bool focusAway;  // the focus on the message window, away from the buttons
    std::vector<UINT> keys;
    int expected;
  };
  const KeyCase cases[] = {
      {"Enter on the first button, which has the focus", MB_YESNO, false, {VK_RETURN}, IDYES},
      {"Tab to the second button, Enter", MB_YESNO, false, {VK_TAB, VK_RETURN}, IDNO},
      {"Space on the focused button", MB_OKCANCEL, false, {VK_TAB, VK_SPACE}, IDCANCEL},
      {"Enter away from the buttons: the first, the default", MB_OKCANCEL, true, {VK_RETURN}, IDOK},
      {"Escape in an OK/Cancel box: Cancel", MB_OKCANCEL, false, {VK_ESCAPE}, IDCANCEL},
      {"Escape in a yes/no box: the close button", MB_YESNO, false, {VK_ESCAPE}, IDCLOSE},
      {"Escape in an OK box: the close button", MB_OK, true, {VK_ESCAPE}, IDCLOSE},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRun run;
    run.act = [&c](const BoxRun& r) {
      // Moves the focus off the buttons, so Enter must fall back to the default button.
      if (c.focusAway) ::SetFocus(r.wnd);
      pendingKeys = c.keys;
      ::SetTimer(nullptr, 0, 30, TypeNextKey);
    };
    EXPECT_EQ(RunBox("Install the new version?", "DuvOdedov2", c.type, run), c.expected);
    // Clears keys the box never consumed. The still-running timer, firing in the next box's loop,
    // then finds the queue empty and kills itself.
    pendingKeys.clear();
  }
}

// ---- the status window ----

TEST(StatusWindow, WhatItShowsForEachState) {
  Controller::StatusInfo idle;
  idle.pcId = "abc123";
  idle.protocolVersion = "1.6";
  idle.networkDelay = 0;
  EXPECT_EQ(App::StatusLines(idle), (std::vector<std::string>{"abc123", "My PV : ???????", "0.0.0.0:0",
                                                              "Not Connected!", "Network Delay ; 0"}));

  Controller::StatusInfo phone = idle;
  phone.relayAddress = "198.51.100.7";
  phone.relayPort = 443;
  phone.loggedIn = true;
  phone.viaRelay = true;
  phone.phoneProtocolVersion = "1.2";
  phone.phonePlatform = "android";
  phone.networkDelay = 37;
  // When a phone is logged in, the own version appears, and the connection line becomes two lines
  // with the phone's version and platform.
  EXPECT_EQ(App::StatusLines(phone),
            (std::vector<std::string>{"abc123", "My PV : 1.6", "198.51.100.7:443",
                                      "Connected Mobile PV : 1.2\nConnected Mobile Platform : android",
                                      "Network Delay ; 37"}));
}

class CountingStatus final : public App::ISWndHandler {
 public:
  // Each read increments calls and builds the values from that number, so the window text shows
  // which read it came from.
  void GetStatusInfo(Controller::StatusInfo& info, CSWnd*) override {
    ++calls;
    info.pcId = "pc-" + std::to_string(calls);
    info.networkDelay = calls;
  }
  int calls = 0;
};

TEST(StatusWindow, ReadsTheStateAfreshAndReloads) {
  CountingStatus handler;
  CSWnd window(&handler);
  ASSERT_TRUE(window.Create(nullptr));
  RECT client{};
  ::GetClientRect(window.Handle(), &client);
  EXPECT_EQ(client.right, 600);
  EXPECT_EQ(client.bottom, 300);
  HWND reload = ChildById(window.Handle(), CSWnd::kReloadId);
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(TextOf(reload), "Reload");
  const RECT r = RectIn(reload, window.Handle());
  // The button's bottom sits 20 above the client's bottom edge, and the left and right margins are
  // equal within one pixel.
  EXPECT_EQ(r.bottom, 300 - 20);
  EXPECT_EQ(r.bottom - r.top, 40);
  EXPECT_GE(r.right - r.left, 160);
  EXPECT_LE(std::abs(r.left - (600 - r.right)), 1);

  window.Show();
  Pump();
  const int afterShow = handler.calls;
  EXPECT_GE(afterShow, 1);
  Click(window.Handle(), CSWnd::kReloadId);
  // A reload reads the state again and does not reuse the values from showing.
  EXPECT_GT(handler.calls, afterShow);
  // The text is the lines of the latest read joined by "\n". After two reads it starts "pc-2" and
  // ends "Network Delay ; 2".
  EXPECT_EQ(TextOf(window.Handle()), "pc-" + std::to_string(handler.calls) +
                                         "\nMy PV : ???????\n0.0.0.0:0\nNot Connected!\nNetwork Delay ; " +
                                         std::to_string(handler.calls));
  ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindowVisible(window.Handle()));
  EXPECT_TRUE(window.Exists()) << "closing only hides it";
}

}  // namespace
