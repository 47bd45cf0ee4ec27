// The main window's status strip: where it sits, what it shows (as its window text) and paints as a
// phone's session comes and goes, and its registration for the session's notifications.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/palette.h"
#include "ui/status_bar_win.h"
#include "win_test_support.h"

using namespace VuzErurid;
using namespace VuzErurid::View;
using WinTest::PrintedPixel;
using WinTest::Pump;
using WinTest::TextOf;

namespace {

class FakeSession final : public IStatusSource {
 public:
  void RegisterStrip(IStatusStrip* strip) override { registered.push_back(strip); }
  void UnregisterStrip(IStatusStrip* strip) override {
    registered.erase(std::remove(registered.begin(), registered.end(), strip), registered.end());
  }
  bool PhoneConnected() override { return connected; }
  std::string PhoneName() override { return name; }

  // What the controller does on a login or a disconnection: tell every registered window.
  void Notify(bool connected) {
    for (IStatusStrip* strip : registered) strip->OnPhoneConnected(connected);
  }

  std::vector<IStatusStrip*> registered;
  bool connected = false;
  std::string name;
};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(StatusBar, FollowsTheSessionAndKeepsItsTextAsWindowText) {
  CWindow::RegisterWindowClass(L"DuvStatusTestHost");
  CWindow host;
  ASSERT_TRUE(host.Create(L"DuvStatusTestHost", L"", WS_POPUP, 0, 0, 0, 600, 565, nullptr));
  FakeSession session;
  {
    CStatusBarWnd strip(&session);
    ASSERT_TRUE(strip.Create(host.Handle()));
    ASSERT_EQ(session.registered.size(), 1u) << "the strip registers for the notifications";
    RECT rect{};
    ::GetWindowRect(strip.Handle(), &rect);
    POINT at{rect.left, rect.top};
    ::ScreenToClient(host.Handle(), &at);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 565 - 40);
    EXPECT_EQ(rect.right - rect.left, 600);
    EXPECT_EQ(rect.bottom - rect.top, 40);
    EXPECT_FALSE(strip.Connected());
    const std::string idle = TextOf(strip.Handle());
    EXPECT_EQ(PrintedPixel(strip.Handle(), 590, 2), UiPalette::statusBackground);

    // A phone logs in with a name, then leaves; a phone without a name.
    const struct {
      const char* given;
      const char* shown;
    } phones[] = {{"Hall Phone", "Hall Phone"}, {"", CStatusBarWnd::kUnknownName}};
    for (const auto& phone : phones) {
      session.connected = true;
      session.name = phone.given;
      session.Notify(true);
      Pump();
      EXPECT_TRUE(strip.Connected());
      EXPECT_EQ(strip.PhoneName(), phone.shown);
      EXPECT_TRUE(EndsWith(TextOf(strip.Handle()), std::string(" ") + phone.shown)) << TextOf(strip.Handle());

      session.connected = false;
      session.name.clear();
      session.Notify(false);
      Pump();
      EXPECT_FALSE(strip.Connected());
      EXPECT_EQ(strip.PhoneName(), "");
      EXPECT_EQ(TextOf(strip.Handle()), idle);
    }

    // Destroyed: it leaves the controller's set, and a late notification reaches nothing.
    IStatusStrip* late = session.registered.front();
    strip.Destroy();
    EXPECT_TRUE(session.registered.empty());
    late->OnPhoneConnected(true);
    Pump();
    EXPECT_FALSE(strip.Connected());
  }

  // A phone that logged in before the strip existed is shown at once.
  session.connected = true;
  session.name = "Early Phone";
  CStatusBarWnd strip(&session);
  ASSERT_TRUE(strip.Create(host.Handle()));
  EXPECT_TRUE(strip.Connected());
  EXPECT_TRUE(EndsWith(TextOf(strip.Handle()), " Early Phone"));
}

}  // namespace
