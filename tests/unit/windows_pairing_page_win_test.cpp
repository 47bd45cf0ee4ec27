// The pairing page and its key state, driven through window messages (the key's second ticks are
// WM_TIMER messages sent here: its own timer is off) and read back through window texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "windows/pairing_page_win.h"
#include "windows/promotion_bar_win.h"
#include "base/text.h"
#include "controller/controller.h"
#include "win_test_support.h"

using namespace VuzErurid;
using App::CPairingKeyWnd;
using App::CPairingWnd;
using WinTest::Pump;
using WinTest::TextOf;
using WinTest::TileTexts;

namespace {

const auto* const kEnvironment = &WinTest::AddUiEnvironment();

bool Visible(HWND window) { return window && ::IsWindowVisible(window); }

// The key row: the key window's child that has the tiles as children.
HWND KeyRow(HWND keyWindow) {
  for (HWND child = ::GetWindow(keyWindow, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetWindow(child, GW_CHILD)) return child;
  }
  return nullptr;
}

// A shown top window of the page area's size, as the main window's page area.
struct Host : View::CWindow {
  Host() {
    RegisterWindowClass(L"DuvPairingTestHost");
    Create(L"DuvPairingTestHost", L"", WS_POPUP, 0, 0, 0, 600, 450, nullptr);
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  }
};

class PairingKey : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(host.Handle(), nullptr);
    ASSERT_TRUE(key.Create(host.Handle()));
    key.SetTickPeriod(0);
    key.Show();
  }
  void Tick(int times) {
    for (int i = 0; i < times; ++i) ::SendMessageW(key.Handle(), WM_TIMER, CPairingKeyWnd::kTickTimer, 0);
    Pump();
  }
  HWND Item(int id) { return ::GetDlgItem(key.Handle(), id); }
  std::string Countdown() { return TextOf(Item(App::kCountdownLabelId)); }

  Host host;
  CPairingKeyWnd key;
};

TEST_F(PairingKey, CountsDownFromTheKeysSecondsAndExpires) {
  EXPECT_EQ(TextOf(key.Handle()), App::kPairingKeyName);
  EXPECT_EQ(TextOf(Item(App::kRetryId)), "Pairing Retry");
  EXPECT_EQ(TextOf(Item(App::kCancelKeyId)), "Pairing Cancel");

  key.SetKey("0042", 125);
  Pump();
  EXPECT_EQ(TileTexts(KeyRow(key.Handle())), "0|0|4|2|");
  EXPECT_EQ(Countdown(), "02:05");
  EXPECT_TRUE(Visible(Item(App::kCountdownLabelId)));
  EXPECT_FALSE(Visible(Item(App::kRetryId)));
  EXPECT_TRUE(Visible(Item(App::kCancelKeyId)));

  Tick(1);
  EXPECT_EQ(Countdown(), "02:04");
  Tick(123);
  EXPECT_EQ(Countdown(), "00:01");
  EXPECT_EQ(TileTexts(KeyRow(key.Handle())), "0|0|4|2|");
  Tick(1);  // the 125th second
  EXPECT_TRUE(key.State().Expired());
  EXPECT_EQ(TileTexts(KeyRow(key.Handle())), "-|-|-|-|");
  EXPECT_EQ(Countdown(), "00:00");
  EXPECT_FALSE(Visible(Item(App::kCountdownLabelId))) << "the expired notice takes the count-down's place";
  EXPECT_TRUE(Visible(Item(App::kRetryId)));
  EXPECT_FALSE(Visible(Item(App::kCancelKeyId)));
  Tick(5);
  EXPECT_EQ(Countdown(), "00:00");

  // a new key (Retry) counts again; Reset goes back to the stars
  key.SetKey("7310", 61);
  Pump();
  EXPECT_EQ(TileTexts(KeyRow(key.Handle())), "7|3|1|0|");
  EXPECT_EQ(Countdown(), "01:01");
  EXPECT_FALSE(Visible(Item(App::kRetryId)));
  EXPECT_TRUE(Visible(Item(App::kCancelKeyId)));
  key.Reset();
  Pump();
  EXPECT_EQ(TileTexts(KeyRow(key.Handle())), "*|*|*|*|");
  EXPECT_EQ(Countdown(), "00:00");
  Tick(3);
  EXPECT_EQ(Countdown(), "00:00");
}

TEST_F(PairingKey, AKeyOfNoTimeIsExpiredAtOnce) {
  key.SetKey("0042", 0);
  Pump();
  EXPECT_EQ(TileTexts(KeyRow(key.Handle())), "-|-|-|-|");
  EXPECT_EQ(Countdown(), "00:00");
  EXPECT_TRUE(Visible(Item(App::kRetryId)));
  EXPECT_FALSE(Visible(Item(App::kCancelKeyId)));
}

TEST_F(PairingKey, ShowsAtMostFourTiles) {
  const struct {
    const char* key;
    const char* tiles;
  } cases[] = {{"123456", "1|2|3|4|"}, {"12", "1|2|"}, {"0007", "0|0|0|7|"}};
  for (const auto& item : cases) {
    key.SetKey(item.key, 30);
    Pump();
    EXPECT_EQ(TileTexts(KeyRow(key.Handle())), item.tiles) << item.key;
    EXPECT_EQ(Countdown(), "00:30");
  }
}

TEST_F(PairingKey, TheButtonsReachTheParent) {
  // The page hears Retry and Cancel as its own commands.
  struct Listener : View::CWindow {
    std::vector<int> commands;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
      return CWindow::OnMessage(message, wParam, lParam);
    }
  } listener;
  View::CWindow::RegisterWindowClass(L"DuvPairingListener");
  ASSERT_TRUE(listener.Create(L"DuvPairingListener", L"", WS_POPUP, 0, 0, 0, 600, 450, nullptr));
  CPairingKeyWnd child;
  ASSERT_TRUE(child.Create(listener.Handle()));
  child.SetTickPeriod(0);
  child.SetKey("1234", 0);
  ::SendMessageW(::GetDlgItem(child.Handle(), App::kRetryId), BM_CLICK, 0, 0);
  child.SetKey("1234", 10);
  ::SendMessageW(::GetDlgItem(child.Handle(), App::kCancelKeyId), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(listener.commands, (std::vector<int>{App::kRetryId, App::kCancelKeyId}));
}

// ---- the page ----

class PairingPage : public ::testing::Test {
 protected:
  void SetUp() override {
    page = std::make_unique<CPairingWnd>(&controller);
    ASSERT_TRUE(page->Create(host.Handle()));
    page->Show();
    Pump();
  }
  void TearDown() override { page.reset(); }
  HWND State(const char* name) { return ::FindWindowExW(page->Handle(), nullptr, nullptr, ToWide(name).c_str()); }
  // The names of the states that show.
  std::vector<std::string> Showing() {
    std::vector<std::string> names;
    for (const char* name :
         {App::kPairingIntroName, App::kPairingKeyName, App::kPairingConnectedName, App::kPairingRelayPendingName}) {
      if (Visible(State(name))) names.push_back(name);
    }
    return names;
  }
  void Send(UINT message, WPARAM wParam = 0) {
    ::PostMessageW(page->Handle(), message, wParam, 0);
    Pump();
  }

  Host host;
  Controller::CVuzEruridController controller{"pcid"};
  std::unique_ptr<CPairingWnd> page;
};

using Names = std::vector<std::string>;

TEST_F(PairingPage, StartsWaitingForTheRelayAndFollowsTheSession) {
  EXPECT_EQ(TextOf(page->Handle()), App::kPairingPageName);
  EXPECT_EQ(Showing(), Names{App::kPairingRelayPendingName}) << "no relay client yet";

  Send(App::UM_PAIRING_RELAY, 1);
  EXPECT_EQ(Showing(), Names{App::kPairingIntroName});
  HWND intro = State(App::kPairingIntroName);
  EXPECT_EQ(TextOf(::GetDlgItem(intro, App::kRequestKeyId)), "Request Pairing Key");
  HWND strip = ::FindWindowExW(intro, nullptr, nullptr, L"VuzEruridMobilePromotionBar");
  ASSERT_NE(strip, nullptr);
  RECT bar{};
  ::GetClientRect(strip, &bar);
  EXPECT_EQ(bar.right, 600);
  EXPECT_EQ(bar.bottom, 55);
  EXPECT_EQ(TextOf(::GetDlgItem(strip, 1536)), "GooglePlay");
  EXPECT_EQ(TextOf(::GetDlgItem(strip, 1537)), "AppStore");
  // the English library names no store: the strip shows no button that would lead nowhere
  EXPECT_FALSE(Visible(::GetDlgItem(strip, 1536)));
  EXPECT_FALSE(Visible(::GetDlgItem(strip, 1537)));

  // a phone without a name logs in: "Unknown Name Device"
  Send(Controller::UM_REMOTE_LOGIN_BEGIN);
  EXPECT_EQ(Showing(), Names{App::kPairingIntroName});
  Send(Controller::UM_REMOTE_CONNECTED);
  EXPECT_EQ(Showing(), Names{App::kPairingConnectedName});
  HWND connected = State(App::kPairingConnectedName);
  EXPECT_EQ(TextOf(::GetDlgItem(connected, App::kPhoneNameLabelId)), "Unknown Name Device");
  EXPECT_EQ(TextOf(::GetDlgItem(connected, App::kDisconnectId)), "Request Pairing Key");
  EXPECT_TRUE(Visible(::GetDlgItem(connected, App::kDisconnectId)));

  // the relay comes and goes while a phone on the local network holds the session: nothing changes
  Send(App::UM_PAIRING_RELAY, 0);
  Send(App::UM_PAIRING_RELAY, 1);
  EXPECT_EQ(Showing(), Names{App::kPairingConnectedName});

  Send(Controller::UM_REMOTE_DISCONNECTED);
  EXPECT_EQ(Showing(), Names{App::kPairingIntroName});
  Send(App::UM_PAIRING_RELAY, 0);
  EXPECT_EQ(Showing(), Names{App::kPairingRelayPendingName});
  // without the relay, the end of a session goes back to the relay note
  Send(Controller::UM_REMOTE_CONNECTED);
  Send(Controller::UM_REMOTE_DISCONNECTED);
  EXPECT_EQ(Showing(), Names{App::kPairingRelayPendingName});
}

TEST_F(PairingPage, TheComputerNameIsOnEveryPictureState) {
  page->SetComputerName("DESK-7");
  for (const char* name : {App::kPairingIntroName, App::kPairingConnectedName, App::kPairingRelayPendingName}) {
    EXPECT_EQ(TextOf(::GetDlgItem(State(name), App::kComputerNameLabelId)), "DESK-7") << name;
  }
  page->ReloadText();
  Pump();
  EXPECT_EQ(TextOf(::GetDlgItem(State(App::kPairingIntroName), App::kComputerNameLabelId)), "DESK-7");
  EXPECT_EQ(Showing(), Names{App::kPairingRelayPendingName});
}

TEST_F(PairingPage, AConnectedWindowGivenNoNameShowsUnknownDevice) {
  App::CPairingConnectedWnd window;
  ASSERT_TRUE(window.Create(host.Handle(), App::kPairingConnectedName));
  window.SetPhoneName("");
  EXPECT_EQ(TextOf(::GetDlgItem(window.Handle(), App::kPhoneNameLabelId)), "[Unknown Device]");
  window.SetPhoneName("Galaxy");
  EXPECT_EQ(TextOf(::GetDlgItem(window.Handle(), App::kPhoneNameLabelId)), "Galaxy");
}

}  // namespace

// The strip's store buttons open what the language library names only when it is an http or https
// address, as every other window of the program does: a file or a program name is never handed to the
// shell.
TEST(PromotionStrip, OpensOnlyWebAddresses) {
  wchar_t folder[MAX_PATH + 1] = {};
  ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
  const std::string note = ToUtf8(folder) + "duv_strip_probe.txt";
  if (FILE* file = _wfopen(ToWide(note).c_str(), L"wb")) {
    std::fputs("not a web address", file);
    std::fclose(file);
  }
  for (const std::string& address :
       {note, std::string("notepad.exe"), std::string("file:///C:/windows"), std::string(), std::string("https://")}) {
    EXPECT_FALSE(App::OpenWebAddress(address)) << address;
  }
  ::DeleteFileW(ToWide(note).c_str());
}
