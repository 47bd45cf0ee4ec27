// The pairing popup and its key tiles, driven through window messages (the second ticks are WM_TIMER
// messages sent here: the popup's own timer is off) and read back through window texts and pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/auth_code_window_win.h"
#include "base/text.h"
#include "ui/key_wnd_win.h"
#include "ui/palette.h"
#include "win_test_support.h"

using namespace VuzErurid;
using App::CAuthCodeWnd;
using View::CKeyWnd;
using WinTest::PrintedPixel;
using WinTest::Pump;
using WinTest::TextOf;
using WinTest::TileTexts;
using WinTest::VisibleChildren;

namespace {

// Registers a GDI+-only environment during static initialisation, before the tests run; the
// pointer is kept only so the call happens.
const auto* const kEnvironment = &WinTest::AddUiEnvironment();

std::string ClassOf(HWND window) {
  wchar_t name[128] = {};
  ::GetClassNameW(window, name, 128);
  return ToUtf8(name);
}

// The key row: the child whose window text is the key and that has the tiles as children.
HWND KeyRow(HWND popup) {
  for (HWND child = ::GetWindow(popup, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Skips the Cancel button and every childless child; the first child that has children of its
    // own is taken as the key row.
    if (::GetDlgCtrlID(child) != CAuthCodeWnd::kCancelId && ::GetWindow(child, GW_CHILD)) return child;
  }
  return nullptr;
}

class RecordingHandler final : public Controller::IAuthCodeWndHandler {
 public:
  void OnAuthCodeExpired(Controller::IAuthCodeWindow* window) override {
    ++expired;
    last = window;
    window->NewCode();  // what the controller answers
  }
  void OnAuthCodeCancel(Controller::IAuthCodeWindow* window) override {
    ++cancelled;
    last = window;
    window->Hide();  // the controller hides the popup and refuses the login
  }
  int expired = 0;
  int cancelled = 0;
  Controller::IAuthCodeWindow* last = nullptr;
};

class AuthCodePopup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(popup.Create());
    popup.SetTickPeriod(0);
    popup.SetHandler(&handler);
  }
  void Tick(int times) {
    // Sent rather than posted, so each tick is handled before the next; one Pump afterwards runs
    // whatever the ticks posted.
    for (int i = 0; i < times; ++i) ::SendMessageW(popup.Handle(), WM_TIMER, CAuthCodeWnd::kTickTimer, 0);
    Pump();
  }

  CAuthCodeWnd popup;
  RecordingHandler handler;
};

TEST_F(AuthCodePopup, ShowsTheCodeAsItsTextAndInFourTilesOverEverything) {
  HWND window = popup.Handle();
  EXPECT_FALSE(::IsWindowVisible(window));
  popup.Show(false, false);
  EXPECT_TRUE(popup.IsVisible());
  Pump();
  ASSERT_TRUE(::IsWindowVisible(window));
  EXPECT_EQ(ClassOf(window), "DuvOdedov2AuthCode");
  EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT rect{};
  ::GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, 500);
  EXPECT_EQ(rect.bottom - rect.top, 440);

  const std::string code = popup.CurrentCode();
  ASSERT_EQ(code.size(), 4u);
  EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }));
  EXPECT_EQ(TextOf(window), code);
  HWND row = KeyRow(window);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(TextOf(row), code);
  // Builds the TileTexts form of the code: each digit followed by "|", e.g. "4|0|7|1|".
  EXPECT_EQ(TileTexts(row), std::string{code[0]} + "|" + code[1] + "|" + code[2] + "|" + code[3] + "|");
  // A freshly shown code starts its count at thirty seconds.
  EXPECT_EQ(popup.CountdownText(), "00:30");

  // the tiles' accent bars and the caption strip are painted
  const std::vector<HWND> tiles = VisibleChildren(row);
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(PrintedPixel(tiles[0], 45, 107), View::UiPalette::accent);
  HWND caption = ::FindWindowExW(window, nullptr, nullptr, L"VuzEruridCaptionBarWnd");
  ASSERT_NE(caption, nullptr);
  RECT strip{};
  ::GetWindowRect(caption, &strip);
  EXPECT_EQ(strip.right - strip.left, 500);
  EXPECT_EQ(strip.bottom - strip.top, 30);
  EXPECT_EQ(::GetWindow(caption, GW_CHILD), nullptr) << "a caption strip without buttons";
  EXPECT_EQ(PrintedPixel(caption, 250, 2), View::UiPalette::caption);
  EXPECT_EQ(PrintedPixel(window, 0, 200), View::UiPalette::border);

  HWND cancel = ::GetDlgItem(window, CAuthCodeWnd::kCancelId);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(TextOf(cancel), "Cancel");
  EXPECT_TRUE(::IsWindowVisible(cancel));
}

TEST_F(AuthCodePopup, CountsDownThirtyOneTicksThenTheHandlerRenewsTheCode) {
  popup.Show(false, false);
  Pump();
  const std::string first = popup.CurrentCode();
  // After 1 tick the count reads 00:29, and after 29 more (30 in all) it reads 00:00. Only the
  // 31st tick expires the code: the handler then asks for a new one and the count is back at
  // 00:30. A further 31 ticks expire it a second time.
  Tick(1);
  EXPECT_EQ(popup.CountdownText(), "00:29");
  Tick(29);
  EXPECT_EQ(popup.CountdownText(), "00:00");  // the 31st second still shows the code
  EXPECT_EQ(handler.expired, 0);
  EXPECT_EQ(popup.CurrentCode(), first);
  EXPECT_EQ(TextOf(popup.Handle()), first);
  Tick(1);
  EXPECT_EQ(handler.expired, 1);
  EXPECT_EQ(handler.last, &popup);
  EXPECT_EQ(popup.CountdownText(), "00:30");
  const std::string second = popup.CurrentCode();
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(TextOf(popup.Handle()), second);
  EXPECT_EQ(TextOf(KeyRow(popup.Handle())), second);
  Tick(31);
  EXPECT_EQ(handler.expired, 2);
}

TEST_F(AuthCodePopup, WithoutAHandlerItRenewsTheCodeItself) {
  // With no handler set, the popup renews the code itself once the 31st tick arrives.
  popup.SetHandler(nullptr);
  popup.Show(false, false);
  Pump();
  Tick(31);
  EXPECT_EQ(popup.CountdownText(), "00:30");
  EXPECT_EQ(TextOf(popup.Handle()), popup.CurrentCode());
  EXPECT_EQ(popup.CurrentCode().size(), 4u);
}

TEST_F(AuthCodePopup, CancelReportsToTheHandlerAndCloseIsIgnored) {
  popup.Show(false, true);
  Pump();
  HWND window = popup.Handle();
  ::SendMessageW(window, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_TRUE(::IsWindowVisible(window)) << "only Cancel ends the pairing";
  EXPECT_EQ(handler.cancelled, 0);

  ::SendMessageW(::GetDlgItem(window, CAuthCodeWnd::kCancelId), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(handler.cancelled, 1);
  EXPECT_EQ(handler.last, &popup);
  EXPECT_FALSE(popup.IsVisible());
  EXPECT_FALSE(::IsWindowVisible(window));
  EXPECT_EQ(popup.CurrentCode(), "");
  // Forty ticks exceed the 31 that would expire a code that was still counting.
  Tick(40);
  EXPECT_EQ(handler.expired, 0) << "a hidden popup does not count down";
}

TEST_F(AuthCodePopup, FixedCodeModeShowsStarsAndNeverRenews) {
  // With the first argument true, the popup shows stars and has neither a code nor a count.
  popup.Show(true, false);
  Pump();
  HWND window = popup.Handle();
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_EQ(TextOf(window), "****");
  EXPECT_EQ(TileTexts(KeyRow(window)), "*|*|*|*|");
  EXPECT_EQ(popup.CurrentCode(), "");
  EXPECT_EQ(popup.CountdownText(), "");
  Tick(40);
  EXPECT_EQ(handler.expired, 0);
  EXPECT_EQ(TextOf(window), "****");

  // shown again for an ordinary pairing: a code and its count-down
  popup.Hide();
  // After Hide, an ordinary Show gets a new four-digit code and a full count.
  popup.Show(false, false);
  Pump();
  EXPECT_EQ(popup.CurrentCode().size(), 4u);
  EXPECT_EQ(popup.CountdownText(), "00:30");
}

TEST_F(AuthCodePopup, ShownFromAnotherThreadItFollowsOnItsOwn) {
  std::string code;
  // The lambda captures nothing, so it converts to the thread function pointer. Show runs off the
  // window's own thread, and the wait gives up after five seconds.
  HANDLE thread = ::CreateThread(
      nullptr, 0,
      [](void* self) -> DWORD {
        static_cast<CAuthCodeWnd*>(self)->Show(false, false);
        return 0;
      },
      &popup, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ::WaitForSingleObject(thread, 5000);
  ::CloseHandle(thread);
  code = popup.CurrentCode();  // at once, as the login thread compares with it
  EXPECT_EQ(code.size(), 4u);
  // The window belongs to this thread, so the test checks visibility only after this thread's
  // queue has been pumped.
  Pump();
  EXPECT_TRUE(::IsWindowVisible(popup.Handle()));
  EXPECT_EQ(TextOf(popup.Handle()), code);
}

POINT CentreOf(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  // Integer halves of the screen rectangle, hence the tolerance of 1 in the checks.
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

TEST_F(AuthCodePopup, ComesUpCentredOverTheMainWindowWhileItIsShownOtherwiseOnTheScreen) {
  View::CWindow::RegisterWindowClass(L"DuvMainTestHost");
  struct Host : View::CWindow {
  } main;
  // The host is 700 x 600 at (40, 50), so its centre is (40 + 350, 50 + 300) = (390, 350).
  ASSERT_TRUE(main.Create(L"DuvMainTestHost", L"", WS_POPUP, 0, 40, 50, 700, 600, nullptr));
  popup.SetCentreOver([&main]() -> HWND { return main.Handle(); });
  const struct {
    const char* name;
    int show;
    POINT centre;
  } cases[] = {{"shown", SW_SHOWNOACTIVATE, {390, 350}}, {"minimised", SW_SHOWMINNOACTIVE, {390, 350}}};
  for (const auto& item : cases) {
    ::ShowWindow(main.Handle(), item.show);
    popup.Show(false, false);
    Pump();
    EXPECT_FALSE(::IsIconic(main.Handle())) << item.name << ": the main window is restored first";
    const POINT centre = CentreOf(popup.Handle());
    EXPECT_NEAR(centre.x, item.centre.x, 1) << item.name;
    EXPECT_NEAR(centre.y, item.centre.y, 1) << item.name;
    popup.Hide();
    Pump();
  }
  ::ShowWindow(main.Handle(), SW_HIDE);
  popup.Show(false, false);
  Pump();
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const POINT centre = CentreOf(popup.Handle());
  EXPECT_NEAR(centre.x, (work.left + work.right) / 2, 1);
  EXPECT_NEAR(centre.y, (work.top + work.bottom) / 2, 1);
}

// ---- the key row on its own ----

TEST(KeyTiles, PictureOfEachCharacter) {
  const struct {
    char c;
    int id;
  } cases[] = {{'0', 213}, {'1', 214}, {'5', 218}, {'9', 222}, {'*', 223}, {'-', 224}, {'a', 224}, {' ', 224}};
  for (const auto& item : cases) EXPECT_EQ(View::KeyTileImageId(item.c), item.id) << item.c;
}

TEST(KeyTiles, ShowTheFirstFourCharactersOrFewer) {
  View::CWindow::RegisterWindowClass(L"DuvKeyTestHost");
  struct Host : View::CWindow {
  } host;
  ASSERT_TRUE(host.Create(L"DuvKeyTestHost", L"", WS_POPUP, 0, 0, 0, 400, 120, nullptr));
  ::ShowWindow(host.Handle(), SW_SHOWNOACTIVATE);  // the tiles count as shown only in a shown window
  CKeyWnd keys;
  ASSERT_TRUE(keys.Create(host.Handle(), 5, 5));
  // A new key row shows four stars until a key is set.
  EXPECT_EQ(TextOf(keys.Handle()), "****");
  EXPECT_EQ(TileTexts(keys.Handle()), "*|*|*|*|");
  const struct {
    const char* key;
    const char* tiles;
  } cases[] = {{"0042", "0|0|4|2|"},   {"0007", "0|0|0|7|"}, {"12", "1|2|"},
               {"123456", "1|2|3|4|"}, {"----", "-|-|-|-|"}, {"", ""}};
  for (const auto& item : cases) {
    keys.SetKey(item.key);
    EXPECT_EQ(TextOf(keys.Handle()), item.key);
    EXPECT_EQ(TileTexts(keys.Handle()), item.tiles) << item.key;
  }
  RECT rect{};
  ::GetWindowRect(keys.Handle(), &rect);
  EXPECT_EQ(rect.right - rect.left, 390);
  EXPECT_EQ(rect.bottom - rect.top, 110);
}

}  // namespace
