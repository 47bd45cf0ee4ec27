// The about page, the help page, the tutorial and the promotion, driven through window messages under
// the English language library and read back through window texts, positions and pixels. The test
// program has no launcher beside it, so the about page's check fails; the launcher's answers are
// posted here as the launcher's waiter would post them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "windows/about_page_win.h"
#include "windows/program_windows_win.h"
#include "windows/help_page_win.h"
#include "windows/tutorial_promotion_popups_win.h"
#include "windows/promotion_win.h"
#include "windows/tutorial_win.h"
#include "app/update_win.h"
#include "base/text.h"
#include "controller/interfaces.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/palette.h"
#include "win_test_support.h"

using namespace VuzErurid;
using namespace VuzErurid::App;
using WinTest::PrintedPixel;
using WinTest::Pump;
using WinTest::TextOf;

namespace {

// Scans the language folder given by the DUV_LANG_DIR build definition and selects English before
// any test runs.
WinTest::UiEnvironment& environment = WinTest::AddUiEnvironment(DUV_LANG_DIR);

// What the program's message box was asked to show.
struct ShownBox {
  std::string text;
  std::string caption;
};
// Filled by the ZunMessageBox defined below; the about page fixture empties it before each test.
std::vector<ShownBox> shownBoxes;

// Shown by its own style (its parent may be hidden).
bool Shown(HWND parent, int id) {
  HWND child = ::GetDlgItem(parent, id);
  // A missing child counts as not shown.
  return child && (::GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0;
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND parent, int id) { return WinTest::RectIn(::GetDlgItem(parent, id), parent); }

void Click(HWND window, int id) {
  ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(window, id)));
  Pump();
}

class RecordingEvents final : public Controller::IZunRemoeCtrlerEvent {
 public:
  // No main window and no reaction to the other notifications; only the three counters record
  // anything.
  void* GetMainWnd(Controller::CVuzEruridController*) override { return nullptr; }
  void OnPopupShown(Controller::CVuzEruridController*) override {}
  void OnPopupHidden(Controller::CVuzEruridController*) override {}
  void OnPcNameChanged(const std::string&) override {}
  void OnTutorialStart() override { ++tutorialStarts; }
  void OnTutorialClose() override { ++tutorialCloses; }
  void OnPromotionClosed() override { ++promotionCloses; }
  void ChangeLanguage(const std::string&) override {}
  void OnAppNotice() override {}
  void OnPortChanged() override {}
  int tutorialStarts = 0;
  int tutorialCloses = 0;
  int promotionCloses = 0;
};

// A plain window standing in for the main window's page area (600 x 414 client).
class PageHost final : public View::CWindow {
 public:
  PageHost() {
    RegisterWindowClass(L"DuvInfoTestHost");
    // Turns the wanted client size into the outer size for a WS_POPUP window.
    RECT r{0, 0, 600, 414};
    ::AdjustWindowRectEx(&r, WS_POPUP, FALSE, 0);
    Create(L"DuvInfoTestHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 0, r.right - r.left, r.bottom - r.top, nullptr);
  }
  ~PageHost() override { Destroy(); }
};

}  // namespace

namespace VuzErurid::App {
// This test program's definition of App::ZunMessageBox: it records the text and caption and
// answers IDOK without showing anything.
int ZunMessageBox(HWND, const std::string& text, const std::string& caption, UINT) {
  shownBoxes.push_back({text, caption});
  return IDOK;
}
}  // namespace VuzErurid::App

// ---- tutorial ----

struct TutorialCase {
  int page;
  bool prev, next, start;
};

TEST(Tutorial, PagingShowsTheRightButtonsOnEveryPage) {
  CTutorialWnd tutorial;
  ASSERT_TRUE(tutorial.Create());
  HWND window = tutorial.Handle();
  tutorial.Show();
  Pump();
  // Page 0 has no Prev; pages 1 to 6 have Prev and Next; page 7 swaps Next for Start.
  const TutorialCase cases[] = {{0, false, true, false}, {1, true, true, false}, {2, true, true, false},
                                {3, true, true, false},  {4, true, true, false}, {5, true, true, false},
                                {6, true, true, false},  {7, true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(tutorial.CurrentPage(), c.page);
    // The window text is the page counted from one, over eight, e.g. page 0 reads "1/8".
    EXPECT_EQ(TextOf(window), std::to_string(c.page + 1) + "/8");
    EXPECT_EQ(Shown(window, CTutorialWnd::kPrevId), c.prev);
    EXPECT_EQ(Shown(window, CTutorialWnd::kNextId), c.next);
    EXPECT_EQ(Shown(window, CTutorialWnd::kStartId), c.start);
    EXPECT_TRUE(Shown(window, CTutorialWnd::kCloseId));
    EXPECT_TRUE(tutorial.HasPicture()) << "the English library has every page";
    // The click after page 7 hits the hidden Next button, which is why the page afterwards is
    // still 7.
    Click(window, CTutorialWnd::kNextId);
  }
  // Next on the last page (hidden, yet clicked by a tool) stays there; Prev goes back one
  EXPECT_EQ(tutorial.CurrentPage(), 7);
  Click(window, CTutorialWnd::kPrevId);
  EXPECT_EQ(tutorial.CurrentPage(), 6);
  EXPECT_FALSE(Shown(window, CTutorialWnd::kStartId));

  // the dots: a click on the fourth dot goes to page 3 with its buttons
  HWND dots = ::GetDlgItem(window, CTutorialWnd::kDotsId);
  ::SendMessageW(dots, WM_LBUTTONUP, 0, MAKELPARAM(3 * 16 + 8, 8));
  Pump();
  EXPECT_EQ(tutorial.CurrentPage(), 3);
  EXPECT_TRUE(Shown(window, CTutorialWnd::kPrevId));
  EXPECT_TRUE(Shown(window, CTutorialWnd::kNextId));
  ::SendMessageW(dots, WM_LBUTTONUP, 0, MAKELPARAM(7 * 16 + 8, 8));
  Pump();
  EXPECT_EQ(tutorial.CurrentPage(), 7);
  EXPECT_FALSE(Shown(window, CTutorialWnd::kNextId));
  EXPECT_TRUE(Shown(window, CTutorialWnd::kStartId));
  ::SendMessageW(dots, WM_LBUTTONUP, 0, MAKELPARAM(0, 8));
  Pump();
  EXPECT_EQ(tutorial.CurrentPage(), 0);
  EXPECT_FALSE(Shown(window, CTutorialWnd::kPrevId));
  EXPECT_FALSE(Shown(window, CTutorialWnd::kStartId));
}

TEST(Tutorial, LayoutAndLook) {
  CTutorialWnd tutorial;
  ASSERT_TRUE(tutorial.Create());
  HWND window = tutorial.Handle();
  RECT client{};
  ::GetClientRect(window, &client);
  EXPECT_EQ(client.right, 600);
  EXPECT_EQ(client.bottom, 565);
  EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);

  const RECT close = ChildRect(window, CTutorialWnd::kCloseId);
  // Ends at 599, leaving the one-pixel border on the right and at the top.
  EXPECT_EQ(close.right, 599);
  EXPECT_EQ(close.top, 1);
  const RECT prev = ChildRect(window, CTutorialWnd::kPrevId);
  EXPECT_EQ(prev.left, 1);
  // Prev is centred vertically in the 565-pixel client.
  EXPECT_EQ(prev.top, (565 - (prev.bottom - prev.top)) / 2);
  const RECT next = ChildRect(window, CTutorialWnd::kNextId);
  EXPECT_EQ(next.right, 599);
  EXPECT_EQ(next.top, prev.top);
  const RECT dots = ChildRect(window, CTutorialWnd::kDotsId);
  EXPECT_EQ(dots.right - dots.left, 8 * 16);
  // Eight dots of 16 pixels make a 128-pixel strip, whose centred left edge is (600 - 128) / 2 =
  // 236.
  EXPECT_EQ(dots.left, (600 - 8 * 16) / 2);
  EXPECT_EQ(dots.top, 165);
  const RECT start = ChildRect(window, CTutorialWnd::kStartId);
  EXPECT_GE(start.right - start.left, 170);
  EXPECT_EQ(start.bottom - start.top, 46);
  EXPECT_EQ(start.top, 195 + 16);
  // A left plus right within 1 of 600 puts the centre within half a pixel of x = 300.
  EXPECT_LE(std::abs((start.left + start.right) - 600), 1) << "Start is centred";
  EXPECT_EQ(TextOf(::GetDlgItem(window, CTutorialWnd::kStartId)), "Get started");

  // the border, and the first page's picture centred at natural size (its play mark is orange)
  EXPECT_EQ(PrintedPixel(window, 0, 0), static_cast<COLORREF>(CTutorialWnd::kBorderColour));
  EXPECT_EQ(PrintedPixel(window, 599, 564), static_cast<COLORREF>(CTutorialWnd::kBorderColour));
  EXPECT_EQ(PrintedPixel(window, 1 + 225, 1 + 320), static_cast<COLORREF>(View::UiPalette::accent));
  EXPECT_EQ(PrintedPixel(window, 300, 540), RGB(255, 255, 255));
}

TEST(Tutorial, WithoutPicturesThePageNumbersShow) {
  // With every library released, the tutorial has no pictures. The block below destroys it before
  // the folder is scanned again and English is selected for the later tests.
  environment.Languages()->ReleaseAll();
  {
    CTutorialWnd tutorial;
    ASSERT_TRUE(tutorial.Create());
    tutorial.Show();
    EXPECT_FALSE(tutorial.HasPicture());
    // the page number "0" in the middle, in the text colour somewhere across its middle row
    bool drawn = false;
    // Looks for any non-white pixel on row 282 between x = 270 and 329.
    for (int x = 270; x < 330 && !drawn; ++x) {
      drawn = PrintedPixel(tutorial.Handle(), x, 282) != RGB(255, 255, 255);
    }
    EXPECT_TRUE(drawn);
  }
  ASSERT_GE(environment.Languages()->ScanFolder(DUV_LANG_DIR), 1);
  ASSERT_EQ(environment.Languages()->SelectByCode("en"), std::optional<std::string>("en"));
}

TEST(InfoPopups, TutorialOpensAtTheFirstPageEachTimeAndItsButtonsHideIt) {
  RecordingEvents events;
  CInfoPopups popups(events);
  ASSERT_TRUE(popups.Create());
  HWND tutorial = popups.Tutorial().Handle();
  EXPECT_FALSE(::IsWindowVisible(tutorial));

  popups.ShowTutorialWnd();
  Pump();
  EXPECT_TRUE(::IsWindowVisible(tutorial));
  EXPECT_EQ(popups.Tutorial().CurrentPage(), 0);
  Click(tutorial, CTutorialWnd::kNextId);
  Click(tutorial, CTutorialWnd::kNextId);
  EXPECT_EQ(popups.Tutorial().CurrentPage(), 2);
  // A second call while it is visible leaves the page unchanged.
  popups.ShowTutorialWnd();  // already up: it stays where it is
  EXPECT_EQ(popups.Tutorial().CurrentPage(), 2);

  ::SendMessageW(tutorial, WM_CLOSE, 0, 0);  // ignored
  Pump();
  EXPECT_TRUE(::IsWindowVisible(tutorial));
  EXPECT_EQ(events.tutorialCloses, 0);

  Click(tutorial, CTutorialWnd::kCloseId);
  EXPECT_FALSE(::IsWindowVisible(tutorial));
  EXPECT_EQ(events.tutorialCloses, 1);

  popups.ShowTutorialWnd();  // the second opening starts at the first page again
  Pump();
  EXPECT_TRUE(::IsWindowVisible(tutorial));
  EXPECT_EQ(popups.Tutorial().CurrentPage(), 0);
  Click(tutorial, CTutorialWnd::kStartId);  // not on the first page
  EXPECT_EQ(events.tutorialStarts, 0);
  for (int i = 0; i < 7; ++i) Click(tutorial, CTutorialWnd::kNextId);
  Click(tutorial, CTutorialWnd::kStartId);
  EXPECT_EQ(events.tutorialStarts, 1);
  // Start hides the tutorial without counting as a close: tutorialCloses stays at 1.
  EXPECT_FALSE(::IsWindowVisible(tutorial));
  EXPECT_EQ(events.tutorialCloses, 1);
}

// ---- promotion ----

TEST(InfoPopups, PromotionLayoutAndClose) {
  RecordingEvents events;
  CInfoPopups popups(events);
  ASSERT_TRUE(popups.Create());
  HWND promotion = popups.Promotion().Handle();
  EXPECT_TRUE(popups.Promotion().HasPicture());
  EXPECT_TRUE(::GetWindowLongPtrW(promotion, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT client{};
  ::GetClientRect(promotion, &client);
  EXPECT_EQ(client.right, 600);
  EXPECT_EQ(client.bottom, 565);

  const RECT close = ChildRect(promotion, CMobilePromotionWnd::kCloseId);
  EXPECT_EQ(close.right, 599);
  EXPECT_EQ(close.top, 1);
  // The English library names no store: no button that would lead nowhere is shown.
  EXPECT_EQ(TextOf(::GetDlgItem(promotion, CMobilePromotionWnd::kGooglePlayId)), "GooglePlay");
  EXPECT_EQ(TextOf(::GetDlgItem(promotion, CMobilePromotionWnd::kAppStoreId)), "AppStore");
  EXPECT_FALSE(Shown(promotion, CMobilePromotionWnd::kGooglePlayId));
  EXPECT_FALSE(Shown(promotion, CMobilePromotionWnd::kAppStoreId));
  EXPECT_TRUE(Shown(promotion, CMobilePromotionWnd::kCloseId));

  // MoveTo places both popups at the same corner; the promotion's corner and the tutorial's
  // rectangle both read (40, 30).
  popups.MoveTo(40, 30);
  const auto corner = popups.PromotionCorner();
  ASSERT_TRUE(corner.has_value());
  EXPECT_EQ(corner->x, 40);
  EXPECT_EQ(corner->y, 30);
  RECT tutorial{};
  ::GetWindowRect(popups.Tutorial().Handle(), &tutorial);
  EXPECT_EQ(tutorial.left, 40);
  EXPECT_EQ(tutorial.top, 30);

  popups.ShowMobilePromotionWnd();
  Pump();
  EXPECT_TRUE(::IsWindowVisible(promotion));
  Click(promotion, CMobilePromotionWnd::kGooglePlayId);  // the English library has no address: nothing
  Click(promotion, CMobilePromotionWnd::kAppStoreId);
  EXPECT_TRUE(::IsWindowVisible(promotion));
  EXPECT_EQ(events.promotionCloses, 0);
  Click(promotion, CMobilePromotionWnd::kCloseId);
  EXPECT_FALSE(::IsWindowVisible(promotion));
  EXPECT_EQ(events.promotionCloses, 1);
  // the taskbar's close does what the close button does
  popups.ShowMobilePromotionWnd();
  ::SendMessageW(promotion, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_FALSE(::IsWindowVisible(promotion));
  EXPECT_EQ(events.promotionCloses, 2);
  // WM_CLOSE only hides the promotion and counts as a close, the same as the close button.
  EXPECT_TRUE(::IsWindow(promotion));
  EXPECT_TRUE(popups.PromotionCorner().has_value()) << "hidden, not destroyed";
}

// ---- about page ----

class AboutPage : public ::testing::Test {
 protected:
  void SetUp() override {
    shownBoxes.clear();
    PageContext context;
    context.languages = environment.Languages();
    context.updateLauncher = MakeUpdateLauncher();
    page = CreateAboutPage(host.Handle(), context);
    ASSERT_NE(page, nullptr);
    window = page->Handle();
  }
  void Answer(WPARAM answer) {
    ::PostMessageW(window, UM_ABOUT_UPDATE_STATE, answer, 0);
    Pump();
  }
  std::string StateText() { return TextOf(::GetDlgItem(window, CAboutWnd::kStateLineId)); }
  bool StateShown() { return Shown(window, CAboutWnd::kStateLineId); }
  bool UpdateShown() { return Shown(window, CAboutWnd::kUpdateId); }
  CAboutWnd& About() { return static_cast<CAboutWnd&>(*page); }

  PageHost host;
  std::unique_ptr<View::IVuzEruridWnd> page;
  HWND window = nullptr;
};

TEST_F(AboutPage, VersionAndTheStateOfEachLauncherAnswer) {
  EXPECT_EQ(TextOf(window), kAboutPageName);
  EXPECT_EQ(TextOf(::GetDlgItem(window, CAboutWnd::kVersionLineId)), std::string("Version ") + DUV_TEST_VERSION);
  EXPECT_EQ(TextOf(::GetDlgItem(window, CAboutWnd::kFooterLineId)), "Control this PC from your phone.");
  EXPECT_FALSE(UpdateShown()) << "hidden until an update is reported";

  page->Show();  // no launcher beside this program: the check cannot be asked
  // The page's own check fails here, giving state 2 and the same text as answers 0 and 5 below.
  EXPECT_EQ(About().UpdateState(), 2);
  EXPECT_EQ(StateText(), "Could not check for updates.");
  EXPECT_FALSE(UpdateShown());

  struct Case {
    WPARAM answer;
    int state;
    const char* text;
    bool update;
  } cases[] = {{1, 4, "You have the latest version.", false},
               {2, 3, "", true},
               {5, 2, "Could not check for updates.", false},
               {3, 3, "", true},
               {0, 2, "Could not check for updates.", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Answer(c.answer);
    EXPECT_EQ(About().UpdateState(), c.state);
    EXPECT_EQ(StateText(), c.text);
    // The state line and the update button take turns: exactly one of them is shown for each
    // answer.
    EXPECT_EQ(StateShown(), !c.update);
    EXPECT_EQ(UpdateShown(), c.update);
  }

  Answer(2);
  ASSERT_TRUE(UpdateShown());
  page->Hide();
  page->Show();  // asked again: the button goes until the next report
  EXPECT_FALSE(UpdateShown());
  EXPECT_EQ(About().UpdateState(), 2);
}

TEST_F(AboutPage, UpdateButtonReportsALauncherThatCannotStart) {
  page->Show();
  Click(window, CAboutWnd::kUpdateId);  // hidden: nothing
  EXPECT_TRUE(shownBoxes.empty());
  Answer(2);
  const RECT button = ChildRect(window, CAboutWnd::kUpdateId);
  EXPECT_EQ(button.bottom - button.top, 36);
  EXPECT_EQ(TextOf(::GetDlgItem(window, CAboutWnd::kUpdateId)), "Application Update");
  // No launcher can be started here, so the click ends in the program's message box, which the
  // stub above records.
  Click(window, CAboutWnd::kUpdateId);
  ASSERT_EQ(shownBoxes.size(), 1u);
  EXPECT_EQ(shownBoxes[0].text, "The updater could not be started.");
  EXPECT_EQ(shownBoxes[0].caption, "DuvOdedov2");
}

TEST_F(AboutPage, LayoutUnderTheLogo) {
  page->Show();
  const RECT version = ChildRect(window, CAboutWnd::kVersionLineId);
  EXPECT_EQ(version.top, 35 + 160 + 10);
  const RECT state = ChildRect(window, CAboutWnd::kStateLineId);
  EXPECT_GT(state.top, version.bottom - 1);
  // The English library names no store: neither store button is shown.
  EXPECT_FALSE(Shown(window, CAboutWnd::kGooglePlayId));
  EXPECT_FALSE(Shown(window, CAboutWnd::kAppStoreId));
  const RECT footer = ChildRect(window, CAboutWnd::kFooterLineId);
  EXPECT_GT(footer.top, state.bottom);
  // The footer must end inside the host's 414-pixel client height.
  EXPECT_LE(footer.bottom, 414);
  // the logo centred at y 35 on white
  EXPECT_EQ(PrintedPixel(window, 5, 5), RGB(255, 255, 255));
}

// ---- help page ----

TEST(HelpPage, ThreeRoundedTilesAndTheTutorialTile) {
  PageHost host;
  int tutorials = 0;
  PageContext context;
  context.languages = environment.Languages();
  context.showTutorial = [&tutorials] { ++tutorials; };
  auto page = CreateHelpPage(host.Handle(), context);
  ASSERT_NE(page, nullptr);
  HWND window = page->Handle();
  EXPECT_EQ(TextOf(window), kHelpPageName);
  page->Show();

  // The English library has no web addresses: their tiles are not shown, the tutorial's stands in the
  // middle (where it stands among all three).
  struct Tile {
    int id;
    int left;
    const char* title;
    // With three 180-pixel tiles 10 apart the row is 560 wide, so it starts at (600 - 560) / 2 =
    // 20 and the tiles sit at 20, 210 and 400. The tutorial tile alone keeps 210, as (600 - 180) /
    // 2 = 210.
    bool shown;
  } tiles[] = {{CHelpWnd::kUsageId, 20, "How to use", false},
               {CHelpWnd::kTutorialId, 210, "Tutorial", true},
               {CHelpWnd::kHomePageId, 400, "Home page", false}};
  for (const auto& tile : tiles) {
    SCOPED_TRACE(tile.title);
    EXPECT_EQ(TextOf(::GetDlgItem(window, tile.id)), tile.title);
    EXPECT_EQ(Shown(window, tile.id), tile.shown);
    if (!tile.shown) continue;
    const RECT r = ChildRect(window, tile.id);
    EXPECT_EQ(r.left, tile.left);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 180);
    EXPECT_EQ(r.bottom - r.top, 375);
    EXPECT_EQ(TextOf(::GetDlgItem(window, tile.id)), tile.title);
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    // A rounded window region is not a plain rectangle. The corners fall outside it, while the
    // centre and the middle of the top edge are inside.
    ASSERT_EQ(::GetWindowRgn(::GetDlgItem(window, tile.id), region), COMPLEXREGION) << "rounded corners";
    EXPECT_FALSE(::PtInRegion(region, 0, 0));
    EXPECT_FALSE(::PtInRegion(region, 179, 374));
    EXPECT_TRUE(::PtInRegion(region, 90, 187));
    EXPECT_TRUE(::PtInRegion(region, 90, 0));
    ::DeleteObject(region);
    // the tile's face: the light background inside
    EXPECT_EQ(PrintedPixel(::GetDlgItem(window, tile.id), 10, 200), RGB(250, 250, 250));
  }
  // Clicks reach the hidden tiles through WM_COMMAND, and nothing happens without an address; only
  // the tutorial tile calls showTutorial.
  Click(window, CHelpWnd::kUsageId);  // the English library has no addresses: nothing opens
  Click(window, CHelpWnd::kHomePageId);
  EXPECT_EQ(tutorials, 0);
  Click(window, CHelpWnd::kTutorialId);
  EXPECT_EQ(tutorials, 1);

  // the texts follow the language
  ASSERT_EQ(environment.Languages()->SelectByCode("ko"), std::optional<std::string>("ko"));
  page->ReloadText();
  EXPECT_EQ(TextOf(::GetDlgItem(window, CHelpWnd::kTutorialId)), View::LoadLangString(IDS_HELP_TUTORIAL));
  EXPECT_NE(TextOf(::GetDlgItem(window, CHelpWnd::kTutorialId)), "Tutorial");
  ASSERT_EQ(environment.Languages()->SelectByCode("en"), std::optional<std::string>("en"));
}
