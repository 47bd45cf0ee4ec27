// The window framework and the skinned controls, driven from outside through window messages and read
// back through window texts, control messages and painted pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "ui/caption_bar_win.h"
#include "ui/palette.h"
#include "ui/skin_controls_win.h"
#include "ui/skin_image.h"
#include "ui/skin_pictures.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_font.h"
#include "ui/view_wnd_win.h"
#include "win_test_support.h"

using namespace VuzErurid;
using namespace VuzErurid::View;
using WinTest::Printed;
using WinTest::TextOf;

namespace {

// GDI+ for this test program (the status strip's tests too).
const auto* const kEnvironment = &WinTest::AddUiEnvironment();

// Runs the messages waiting for this thread, the keyboard ones through the views' keyboard interface.
void Pump() { WinTest::Pump(true); }

// A key pressed and released on the focused window, through the message loop.
void PressKey(UINT key) {
  // An ASSERT in a void helper returns only from PressKey; the calling test carries on.
  HWND focus = ::GetFocus();
  ASSERT_NE(focus, nullptr);
  ::PostMessageW(focus, WM_KEYDOWN, key, 1);
  // Space also gets a WM_CHAR, as message translation of a real key press would give, for controls
  // that act on the character.
  if (key == VK_SPACE) ::PostMessageW(focus, WM_CHAR, L' ', 1);
  ::PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  // Posted messages do nothing until pumped; pumping here lets the caller check the result right
  // away.
  Pump();
}

// Writes the thread's keyboard state table so a key handler sees Shift held during a posted Tab.
// Posting key messages alone does not change that table. Callers reset it afterwards so Shift does
// not stay down for later tests.
void SetShift(bool down) {
  BYTE keys[256];
  ::GetKeyboardState(keys);
  keys[VK_SHIFT] = down ? 0x80 : 0;
  ::SetKeyboardState(keys);
}

// Packs client coordinates into the LPARAM of mouse messages.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// The button messages are sent, so they are handled before SendMessageW returns. The pump
// afterwards handles anything the control posted in answer before the caller checks.
void Click(HWND window, int x, int y) {
  ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
  ::SendMessageW(window, WM_LBUTTONUP, 0, At(x, y));
  Pump();
}

// Outer window size in screen pixels, borders included.
SIZE WindowSize(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// A bitmap of one colour.
HBITMAP Solid(COLORREF colour, int width, int height) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  RECT rect{0, 0, width, height};
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  return bitmap;
}

// A bitmap can be selected into only one DC at a time, so the bitmap passed in must not be
// selected anywhere else. It is deselected again before returning.
COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  const COLORREF colour = ::GetPixel(dc, x, y);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return colour;
}

// A popup view that records its life-cycle and paints two colour halves.
class TestView : public IVuzEruridWnd {
 public:
  // Destroying in this destructor runs OnDestroyContents while the events vector still exists.
  ~TestView() override { Destroy(); }
  void OnCreateContents() override {
    // Records whether hwnd is already set when the contents are created; the tests expect
    // "create".
    events.push_back(hwnd ? "create" : "create without window");
    // The style is read at creation, so the test can check the clip flags are set before any child
    // exists.
    styleAtCreate = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE));
  }
  void OnDestroyContents() override { events.push_back("destroy"); }
  void OnActivate() override { events.push_back(::IsWindowVisible(hwnd) ? "activate shown" : "activate hidden"); }
  void OnDeactivate() override { events.push_back(::IsWindowVisible(hwnd) ? "deactivate shown" : "deactivate hidden"); }
  void ReloadText() override { events.push_back("reload"); }
  // Splits the back buffer at client.right / 2: for a 200-pixel width, columns 0..99 take
  // leftColour and 100..199 take rightColour. The pixel checks rely on that split.
  bool DrawWnd(HDC back, const RECT& client) override {
    RECT left = client;
    left.right = client.right / 2;
    RECT right = client;
    right.left = left.right;
    HBRUSH brush = ::CreateSolidBrush(leftColour);
    ::FillRect(back, &left, brush);
    ::DeleteObject(brush);
    brush = ::CreateSolidBrush(rightColour);
    ::FillRect(back, &right, brush);
    ::DeleteObject(brush);
    ++paints;
    return true;
  }

  std::vector<std::string> events;
  // Filled by OnMessage from every WM_COMMAND, as LOWORD and HIWORD of wParam.
  std::vector<std::pair<int, int>> commands;  // control id, notification
  DWORD styleAtCreate = 0;
  COLORREF leftColour = RGB(200, 0, 0);
  COLORREF rightColour = RGB(0, 0, 200);
  int paints = 0;

 protected:
  // Records and then passes the message on, so the base class still handles WM_COMMAND.
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return IVuzEruridWnd::OnMessage(message, wParam, lParam);
  }
};

// ---- the window framework ----

TEST(ViewWindow, LifeCycleAndPopupCreation) {
  // The popup is created hidden, with WS_POPUP, both clip styles and the extra style asked for. It
  // is 300x200 and centred on the work area to within one pixel, since integer halving can differ
  // by one.
  auto view = std::make_unique<TestView>();
  ASSERT_TRUE(view->CreatePopup("VuzErurid Test Wnd", 300, 200, WS_EX_TOPMOST));
  HWND window = view->Handle();
  EXPECT_EQ(view->events, (std::vector<std::string>{"create"}));
  EXPECT_EQ(TextOf(window), "VuzErurid Test Wnd");
  EXPECT_FALSE(::IsWindowVisible(window)) << "made hidden";
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_EQ(style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS), static_cast<DWORD>(WS_CLIPCHILDREN | WS_CLIPSIBLINGS))
      << "popups clip their children before making them";
  EXPECT_EQ(view->styleAtCreate & WS_CLIPCHILDREN, static_cast<DWORD>(WS_CLIPCHILDREN));
  EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // centred on the work area
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT rect{};
  ::GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, 300);
  EXPECT_EQ(rect.bottom - rect.top, 200);
  EXPECT_NEAR((rect.left + rect.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((rect.top + rect.bottom) / 2, (work.top + work.bottom) / 2, 1);

  view->Show();
  EXPECT_TRUE(::IsWindowVisible(window));
  view->Hide();
  EXPECT_FALSE(::IsWindowVisible(window));
  EXPECT_TRUE(view->CanDeactivate());
  view->Destroy();
  EXPECT_FALSE(::IsWindow(window));
  // "activate hidden" shows activation is reported before Show makes the window visible.
  // "deactivate shown" shows deactivation is reported before Hide hides it.
  EXPECT_EQ(view->events, (std::vector<std::string>{"create", "activate hidden", "deactivate shown", "destroy"}));

  // a child view covers its parent's client area and takes its id
  TestView parent;
  ASSERT_TRUE(parent.CreatePopup("parent", 240, 160, 0));
  TestView child;
  ASSERT_TRUE(child.CreateChild(parent.Handle(), "VuzEruridPairingWnd", false, 7));
  EXPECT_EQ(::GetParent(child.Handle()), parent.Handle());
  EXPECT_EQ(::GetDlgCtrlID(child.Handle()), 7);
  EXPECT_FALSE(::IsWindowVisible(child.Handle()));
  RECT parentClient{};
  ::GetClientRect(parent.Handle(), &parentClient);
  const SIZE childSize = WindowSize(child.Handle());
  EXPECT_EQ(childSize.cx, parentClient.right);
  EXPECT_EQ(childSize.cy, parentClient.bottom);
  EXPECT_EQ(child.events, (std::vector<std::string>{"create"}));
}

// Checks that the double-buffered paint ends up on screen: the capture is 200x100, with red up to
// column 99 and blue from column 100.
TEST(ViewWindow, DoubleBufferedPaintReachesTheScreen) {
  TestView view;
  ASSERT_TRUE(view.CreatePopup("paint", 200, 100, WS_EX_TOPMOST));
  view.Show();
  ::UpdateWindow(view.Handle());
  Pump();
  EXPECT_GT(view.paints, 0);
  HBITMAP picture = nullptr;
  ASSERT_TRUE(CaptureWindowImage(picture, view.Handle()));
  BITMAP info{};
  ::GetObjectW(picture, sizeof(info), &info);
  EXPECT_EQ(info.bmWidth, 200);
  EXPECT_EQ(info.bmHeight, 100);
  EXPECT_EQ(PixelOf(picture, 5, 5), RGB(200, 0, 0));
  EXPECT_EQ(PixelOf(picture, 99, 50), RGB(200, 0, 0));
  EXPECT_EQ(PixelOf(picture, 100, 50), RGB(0, 0, 200));
  EXPECT_EQ(PixelOf(picture, 195, 95), RGB(0, 0, 200));
  ::DeleteObject(picture);
  picture = nullptr;

  // an owner-painted control paints itself the same way, over its parent
  CImageCheckBox box;
  ASSERT_TRUE(box.Create(view.Handle(), 1, "", 150, 10));
  HBITMAP checked = SkinImageBitmap(IDP_SKIN_CHECK_ON, UiScale());
  const COLORREF checkedPixel = PixelOf(checked, 8, 8);
  box.SetImages(checked, SkinImageBitmap(IDP_SKIN_CHECK_OFF, UiScale()), false);
  box.SetChecked(true);
  box.ResizeToContent();
  ::UpdateWindow(view.Handle());
  ::UpdateWindow(box.Handle());
  Pump();
  ASSERT_TRUE(CaptureWindowImage(picture, view.Handle()));
  EXPECT_EQ(PixelOf(picture, 150 + 8, 10 + 8), checkedPixel);
  // (140, 50) lies in the blue half and outside the box, so the parent's paint there is unchanged.
  EXPECT_EQ(PixelOf(picture, 140, 50), RGB(0, 0, 200)) << "the parent around it untouched";

  // a bitmap that already holds a picture is not overwritten
  HBITMAP kept = picture;
  EXPECT_FALSE(CaptureWindowImage(picture, view.Handle()));
  EXPECT_EQ(picture, kept);
  ::DeleteObject(picture);
  picture = nullptr;
  // nor is anything captured of a window that does not exist
  HWND gone = view.Handle();
  view.Destroy();
  EXPECT_FALSE(CaptureWindowImage(picture, gone));
  EXPECT_EQ(picture, nullptr);
}

// CoverParent shows the layer over the whole client area, from (0, 0) to (200, 100). The parent is
// then repainted green, yet the capture still shows the old red and blue halves. Only after
// Uncover does the green appear.
TEST(ViewWindow, LayerCoversTheParentWithItsPicture) {
  TestView view;
  ASSERT_TRUE(view.CreatePopup("layered", 200, 100, WS_EX_TOPMOST));
  view.Show();
  ::UpdateWindow(view.Handle());
  CLayerWnd layer;
  ASSERT_TRUE(layer.CreateChild(view.Handle(), "layer", false));
  EXPECT_FALSE(layer.HasPicture());
  ASSERT_TRUE(layer.CoverParent());
  EXPECT_TRUE(::IsWindowVisible(layer.Handle()));
  RECT rect{};
  ::GetWindowRect(layer.Handle(), &rect);
  ::MapWindowPoints(nullptr, view.Handle(), reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 200);
  EXPECT_EQ(rect.bottom, 100);

  // the parent changes underneath; the user still sees the old picture
  view.leftColour = RGB(0, 160, 0);
  view.rightColour = RGB(0, 160, 0);
  ::InvalidateRect(view.Handle(), nullptr, FALSE);
  ::UpdateWindow(view.Handle());
  ::UpdateWindow(layer.Handle());
  Pump();
  HBITMAP picture = nullptr;
  ASSERT_TRUE(CaptureWindowImage(picture, view.Handle()));
  EXPECT_EQ(PixelOf(picture, 10, 50), RGB(200, 0, 0));
  EXPECT_EQ(PixelOf(picture, 190, 50), RGB(0, 0, 200));
  ::DeleteObject(picture);
  picture = nullptr;

  layer.Uncover();
  EXPECT_FALSE(::IsWindowVisible(layer.Handle()));
  ::UpdateWindow(view.Handle());
  Pump();
  ASSERT_TRUE(CaptureWindowImage(picture, view.Handle()));
  EXPECT_EQ(PixelOf(picture, 10, 50), RGB(0, 160, 0));
  ::DeleteObject(picture);
}

// The overlay is a layered window, black with alpha 127, and has the owner's window rectangle.
// After the owner moves and resizes, FitOwner matches it again; this test calls FitOwner itself.
TEST(ViewWindow, DimmedOverlayFitsItsOwner) {
  TestView owner;
  ASSERT_TRUE(owner.CreatePopup("owner", 320, 240, 0));
  owner.Show();
  CDimmedWnd dim;
  ASSERT_TRUE(dim.CreateOver(owner.Handle()));
  EXPECT_EQ(dim.Colour(), MakeRgb(0, 0, 0));
  EXPECT_EQ(dim.Alpha(), 127);
  EXPECT_TRUE(::GetWindowLongPtrW(dim.Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  BYTE alpha = 0;
  DWORD flags = 0;
  COLORREF key = 0;
  ASSERT_TRUE(::GetLayeredWindowAttributes(dim.Handle(), &key, &alpha, &flags));
  EXPECT_EQ(alpha, 127);
  EXPECT_TRUE(flags & LWA_ALPHA);
  RECT ownerRect{};
  RECT dimRect{};
  ::GetWindowRect(owner.Handle(), &ownerRect);
  ::GetWindowRect(dim.Handle(), &dimRect);
  EXPECT_TRUE(::EqualRect(&ownerRect, &dimRect));
  ::SetWindowPos(owner.Handle(), nullptr, 10, 20, 400, 300, SWP_NOZORDER);
  dim.FitOwner();
  ::GetWindowRect(owner.Handle(), &ownerRect);
  ::GetWindowRect(dim.Handle(), &dimRect);
  EXPECT_TRUE(::EqualRect(&ownerRect, &dimRect));
}

// ---- the bitmap button ----

class ButtonTest : public ::testing::Test {
 protected:
  // The button is asked for 50x20, but the 80x30 skin pictures set its size, as the next test
  // checks.
  void SetUp() override {
    ASSERT_TRUE(view.CreatePopup("buttons", 300, 200, WS_EX_TOPMOST));
    view.Show();
    ASSERT_TRUE(button.Create(view.Handle(), 41, "Connect", 10, 10, 50, 20));
    button.SetSkin(Solid(kNormal, 80, 30), Solid(kDown, 80, 30), Solid(kOver, 80, 30), Solid(kDisabled, 80, 30));
  }
  // Samples the button's printed image at the centre of the 80x30 skin.
  COLORREF Face() { return Printed(button.Handle()).At(40, 15); }
  int Clicks() const {
    int count = 0;
    // Counts only BN_CLICKED notifications from control id 41.
    for (const auto& command : view.commands) count += command == std::make_pair(41, static_cast<int>(BN_CLICKED));
    return count;
  }

  // Four distinct colours, so the colour Face reads tells which state picture was drawn.
  static constexpr COLORREF kNormal = RGB(255, 119, 1);
  static constexpr COLORREF kDown = RGB(204, 95, 0);
  static constexpr COLORREF kOver = RGB(255, 160, 77);
  static constexpr COLORREF kDisabled = RGB(198, 198, 198);
  TestView view;
  CxSkinButton button;
};

// The label lives only as window text: the face shows the plain normal picture with nothing drawn
// over it.
TEST_F(ButtonTest, TakesTheSkinsSizeAndKeepsItsText) {
  const SIZE size = WindowSize(button.Handle());
  EXPECT_EQ(size.cx, 80);
  EXPECT_EQ(size.cy, 30);
  EXPECT_EQ(TextOf(button.Handle()), "Connect") << "screen readers read the window text";
  EXPECT_EQ(Face(), kNormal) << "the text is in the picture, not drawn again";
  EXPECT_TRUE(::GetWindowLongPtrW(button.Handle(), GWL_STYLE) & WS_TABSTOP);
}

// Hovering shows the over picture. Pressing shows the down picture and takes the focus. Dragging
// out while held shows over, and coming back shows down. Releasing inside gives one click and
// over, and WM_MOUSELEAVE brings back normal.
TEST_F(ButtonTest, MouseOverPressAndLeave) {
  HWND window = button.Handle();
  RECT rect{};
  ::GetWindowRect(window, &rect);
  ::SetCursorPos(rect.left + 40, rect.top + 15);  // the mouse-leave tracking looks at the real cursor
  ::SendMessageW(window, WM_MOUSEMOVE, 0, At(40, 15));
  EXPECT_EQ(Face(), kOver);
  EXPECT_TRUE(::SendMessageW(window, BM_GETSTATE, 0, 0) & 0x0200);
  ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(40, 15));
  EXPECT_EQ(Face(), kDown);
  EXPECT_TRUE(::SendMessageW(window, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_EQ(::GetFocus(), window);
  // dragged out while held: up again; back in: down again
  ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(200, 15));
  EXPECT_EQ(Face(), kOver);
  ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(40, 15));
  EXPECT_EQ(Face(), kDown);
  ::SendMessageW(window, WM_LBUTTONUP, 0, At(40, 15));
  // Clicks is read only after the pump, so any notification the release posted is counted.
  Pump();
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(Face(), kOver);
  ::SendMessageW(window, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(Face(), kNormal);

  // released outside: no click
  ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(40, 15));
  ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(200, 15));
  ::SendMessageW(window, WM_LBUTTONUP, 0, At(200, 15));
  Pump();
  EXPECT_EQ(Clicks(), 1);
  // a double click counts as a press
  ::SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, At(40, 15));
  ::SendMessageW(window, WM_LBUTTONUP, 0, At(40, 15));
  Pump();
  EXPECT_EQ(Clicks(), 2);
}

// The cursor leaves without any move message reaching the button. The loop waits at most 500
// rounds of 10 ms, about five seconds, pumping each round so the leave tracking's messages are
// handled.
TEST_F(ButtonTest, MouseLeavingQuicklyIsNoticed) {
  HWND window = button.Handle();
  RECT rect{};
  ::GetWindowRect(window, &rect);
  ::SetCursorPos(rect.left + 40, rect.top + 15);
  ::SendMessageW(window, WM_MOUSEMOVE, 0, At(40, 15));
  ASSERT_EQ(Face(), kOver);
  // the cursor jumps far away without another move message reaching the button
  ::SetCursorPos(rect.right + 200, rect.bottom + 200);
  for (int i = 0; i < 500 && Face() != kNormal; ++i) {
    Pump();
    ::Sleep(10);
  }
  EXPECT_EQ(Face(), kNormal) << "the leave tracking brought the button back";
}

// While Space is held the button shows down with no click yet. Releasing Space clicks once and
// shows normal. Enter through the message loop and a BM_CLICK make clicks two and three.
TEST_F(ButtonTest, KeyboardSpaceAndEnter) {
  ::SetFocus(button.Handle());
  ::PostMessageW(button.Handle(), WM_KEYDOWN, VK_SPACE, 1);
  Pump();
  EXPECT_EQ(Face(), kDown) << "held Space shows the button down";
  EXPECT_EQ(Clicks(), 0);
  ::PostMessageW(button.Handle(), WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
  Pump();
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(Face(), kNormal);
  PressKey(VK_RETURN);
  EXPECT_EQ(Clicks(), 2);
  ::SendMessageW(button.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(Clicks(), 3);
}

// A press takes mouse capture. Moving the focus away drops the capture and the pushed look, so the
// later release clicks nothing.
TEST_F(ButtonTest, LosingTheFocusWhileHeldLetsGo) {
  HWND window = button.Handle();
  ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(40, 15));
  ASSERT_EQ(::GetCapture(), window);
  ::SetFocus(view.Handle());
  EXPECT_NE(::GetCapture(), window);
  EXPECT_EQ(Face(), kNormal);
  ::SendMessageW(window, WM_LBUTTONUP, 0, At(40, 15));
  Pump();
  EXPECT_EQ(Clicks(), 0);
}

// While disabled the button shows the disabled picture, and neither BM_CLICK nor a mouse click
// sends BN_CLICKED. Enabling it again shows normal.
TEST_F(ButtonTest, DisabledShowsItsPictureAndDoesNothing) {
  ::EnableWindow(button.Handle(), FALSE);
  EXPECT_EQ(Face(), kDisabled);
  ::SendMessageW(button.Handle(), BM_CLICK, 0, 0);
  Click(button.Handle(), 40, 15);
  EXPECT_EQ(Clicks(), 0);
  ::EnableWindow(button.Handle(), TRUE);
  EXPECT_EQ(Face(), kNormal);
}

// With only the normal picture, both the pushed and the disabled states show normal. With no
// pictures at all, the face is the system button face colour.
TEST_F(ButtonTest, MissingPicturesFallBackToNormalOrTheFaceColour) {
  button.SetSkin(Solid(kNormal, 80, 30), nullptr, nullptr, nullptr);
  ::SendMessageW(button.Handle(), BM_SETSTATE, TRUE, 0);
  EXPECT_EQ(Face(), kNormal);
  ::EnableWindow(button.Handle(), FALSE);
  EXPECT_EQ(Face(), kNormal);
  button.SetSkin(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Face(), ::GetSysColor(COLOR_BTNFACE));
}

// ---- check box and radio group ----

struct CheckRecorder : IImageCheckBoxEventHandler {
  // Counts every ask and returns allow; false refuses the toggle.
  bool OnImageCheckBoxClick(CImageCheckBox*) override {
    ++asked;
    return allow;
  }
  int asked = 0;
  bool allow = true;
};

TEST(ImageCheckBox, TogglesWithClickSpaceAndEnterUnlessRefused) {
  TestView view;
  ASSERT_TRUE(view.CreatePopup("checks", 300, 200, WS_EX_TOPMOST));
  view.Show();
  CImageCheckBox box;
  ASSERT_TRUE(box.Create(view.Handle(), 5, "Start with Windows", 10, 10));
  HBITMAP checked = SkinImageBitmap(IDP_SKIN_CHECK_ON, UiScale());
  HBITMAP unchecked = SkinImageBitmap(IDP_SKIN_CHECK_OFF, UiScale());
  ASSERT_TRUE(checked && unchecked);
  // without pictures it does not resize
  box.ResizeToContent();
  // Without pictures the width is 1 after ResizeToContent.
  EXPECT_EQ(WindowSize(box.Handle()).cx, 1);
  box.SetImages(checked, unchecked, false);
  box.SetGap(6);
  box.ResizeToContent();
  const SIZE size = WindowSize(box.Handle());
  // Wider than a 16-pixel image, the 6-pixel gap and at least 20 pixels of label.
  EXPECT_GT(size.cx, 16 + 6 + 20) << "image, gap and label";
  EXPECT_GE(size.cy, 16);
  EXPECT_EQ(TextOf(box.Handle()), "Start with Windows");
  HWND window = box.Handle();
  // The vertical checks assume a 16-pixel image centred on this row, so its top is at middle - 8
  // and its centre at middle.
  const int middle = size.cy / 2;

  // the painted picture follows the state
  const COLORREF uncheckedPixel = PixelOf(unchecked, 8, 8);
  const COLORREF checkedPixel = PixelOf(checked, 8, 8);
  ASSERT_NE(uncheckedPixel, checkedPixel) << "the two pictures differ in the middle";
  EXPECT_EQ(Printed(window).At(8, middle - 8 + 8), uncheckedPixel);

  CheckRecorder handler;
  box.SetHandler(&handler);
  // A click toggles the box and gives it the focus. The click, Space and Enter each ask the
  // handler, which makes three asks.
  Click(window, 5, middle);
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(::SendMessageW(window, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Printed(window).At(8, middle), checkedPixel);
  EXPECT_EQ(::GetFocus(), window);
  PressKey(VK_SPACE);
  EXPECT_FALSE(box.Checked());
  PressKey(VK_RETURN);
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(handler.asked, 3);

  // With allow false, the click and Space still ask, bringing the count to 5, but the box stays
  // checked.
  handler.allow = false;
  Click(window, 5, middle);
  PressKey(VK_SPACE);
  EXPECT_TRUE(box.Checked()) << "refused by the handler";
  EXPECT_EQ(handler.asked, 5);
  // the owner sets the state directly, without asking
  ::SendMessageW(window, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_FALSE(box.Checked());
  EXPECT_EQ(handler.asked, 5);
}

struct RadioRecorder : IImageRadioButtonEventHandler {
  // SelectedIndex is read inside the callback, so the recorded values show the selection has
  // already moved when it is called.
  void OnImageRadioButtonChange(CImageRadioButton* group) override { changes.push_back(group->SelectedIndex()); }
  std::vector<int> changes;
};

// The caption is the group's window text. The items are child windows set left to right, none a
// tab stop. With the starting -1, nothing is selected.
TEST(ImageRadioButton, ClicksAndArrowsMoveTheSelection) {
  TestView view;
  ASSERT_TRUE(view.CreatePopup("radios", 400, 200, WS_EX_TOPMOST));
  view.Show();
  CImageRadioButton group;
  ASSERT_TRUE(group.Create(view.Handle(), 9, 10, 10));
  group.SetImages(SkinImageBitmap(IDP_SKIN_RADIO_ON, UiScale()), SkinImageBitmap(IDP_SKIN_RADIO_OFF, UiScale()));
  group.SetCaptionFont("");
  group.SetItems("Close button:", {"Minimise", "Exit", "Ask"});
  RadioRecorder recorder;
  group.SetHandler(&recorder);
  ASSERT_EQ(group.ItemCount(), 3);
  EXPECT_EQ(TextOf(group.Handle()), "Close button:");
  EXPECT_EQ(group.SelectedIndex(), -1);
  // the items side by side after the caption, each with its text
  int lastRight = 0;
  const char* const texts[] = {"Minimise", "Exit", "Ask"};
  for (int i = 0; i < 3; ++i) {
    HWND item = group.ItemHandle(i);
    EXPECT_EQ(TextOf(item), texts[i]);
    RECT rect{};
    ::GetWindowRect(item, &rect);
    ::MapWindowPoints(nullptr, group.Handle(), reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_GT(rect.left, lastRight);
    EXPECT_GE(rect.right - rect.left, 16);
    lastRight = rect.right;
    EXPECT_FALSE(::GetWindowLongPtrW(item, GWL_STYLE) & WS_TABSTOP) << "the group is the one tab stop";
  }
  EXPECT_GE(WindowSize(group.Handle()).cx, lastRight);

  // Reads BM_GETCHECK on every item, so the test sees exactly which items show as checked,
  // independent of SelectedIndex.
  const auto checkedItems = [&group] {
    std::vector<int> on;
    for (int i = 0; i < group.ItemCount(); ++i) {
      if (::SendMessageW(group.ItemHandle(i), BM_GETCHECK, 0, 0) == BST_CHECKED) on.push_back(i);
    }
    return on;
  };

  Click(group.ItemHandle(1), 4, 4);
  EXPECT_EQ(group.SelectedIndex(), 1);
  EXPECT_EQ(checkedItems(), std::vector<int>{1});
  EXPECT_EQ(recorder.changes, std::vector<int>{1});
  EXPECT_EQ(::GetFocus(), group.Handle());
  // clicking the selected item keeps it and tells nobody
  Click(group.ItemHandle(1), 4, 4);
  EXPECT_EQ(checkedItems(), std::vector<int>{1});
  EXPECT_EQ(recorder.changes, std::vector<int>{1});
  Click(group.ItemHandle(0), 4, 4);
  EXPECT_EQ(checkedItems(), std::vector<int>{0});

  PressKey(VK_RIGHT);
  EXPECT_EQ(group.SelectedIndex(), 1);
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  EXPECT_EQ(group.SelectedIndex(), 2) << "wraps at the ends";
  EXPECT_EQ(checkedItems(), std::vector<int>{2});
  // Click 1 gives 1, the repeated click on 1 adds nothing, click 0 gives 0, Right gives 1, and
  // Left twice gives 0 and then 2 by wrapping.
  EXPECT_EQ(recorder.changes, (std::vector<int>{1, 0, 1, 0, 2}));

  // selecting from the owner: no callback
  group.SelectItem(0);
  EXPECT_EQ(checkedItems(), std::vector<int>{0});
  EXPECT_EQ(recorder.changes.size(), 5u);

  // new items: none selected
  group.SetItems("Language:", {"English", "Korean"});
  EXPECT_EQ(group.ItemCount(), 2);
  EXPECT_EQ(group.SelectedIndex(), -1);
  EXPECT_EQ(checkedItems(), std::vector<int>{});
}

// ---- combo box ----

TEST(ImageComboBox, SkinStatesSelectionAndKeyboard) {
  TestView view;
  ASSERT_TRUE(view.CreatePopup("combo", 400, 300, WS_EX_TOPMOST));
  view.Show();
  CImageComboBox combo;
  ASSERT_TRUE(combo.Create(view.Handle(), 12, 10, 10, 100, 200));
  HBITMAP skins[3] = {SkinImageBitmap(IDP_SKIN_COMBO_NORMAL, UiScale()),
                      SkinImageBitmap(IDP_SKIN_COMBO_OVER, UiScale()), SkinImageBitmap(IDP_SKIN_COMBO_DOWN, UiScale())};
  ASSERT_TRUE(skins[0] && skins[1] && skins[2]);
  // a point in the arrow area where the three pictures differ
  int probeX = -1;
  int probeY = -1;
  // Scans the last kArrowWidth columns of the 163-wide skin, rows 2 to 25, for the first pixel
  // where all three pictures differ. One sample there then tells normal, over and down apart.
  for (int x = 163 - CImageComboBox::kArrowWidth; x < 163 && probeX < 0; ++x) {
    for (int y = 2; y < 26 && probeX < 0; ++y) {
      const COLORREF a = PixelOf(skins[0], x, y), b = PixelOf(skins[1], x, y), c = PixelOf(skins[2], x, y);
      if (a != b && b != c && a != c) {
        probeX = x;
        probeY = y;
      }
    }
  }
  ASSERT_GE(probeX, 0) << "the combo pictures show their states in the arrow area";
  const COLORREF expected[3] = {PixelOf(skins[0], probeX, probeY), PixelOf(skins[1], probeX, probeY),
                                PixelOf(skins[2], probeX, probeY)};
  combo.SetSkin(skins[0], skins[1], skins[2]);
  HWND window = combo.Handle();
  // The window takes the skin's width of 163 even though 100 was asked, and its client area takes
  // the skin's height of 28.
  EXPECT_EQ(WindowSize(window).cx, 163);
  RECT client{};
  ::GetClientRect(window, &client);
  EXPECT_EQ(client.bottom, 28) << "the closed field is as high as the skin";

  // Items are added as UTF-8 text, and the window text follows the current item.
  for (const char* text : {"English", "한국어", "Deutsch"}) combo.AddItem(text);
  ::SendMessageW(window, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(combo.CurrentIndex(), 1);
  EXPECT_EQ(TextOf(window), "한국어") << "the window text is the current item";

  EXPECT_EQ(Printed(window).At(probeX, probeY), expected[0]);
  RECT rect{};
  ::GetWindowRect(window, &rect);
  ::SetCursorPos(rect.left + 20, rect.top + 10);
  ::SendMessageW(window, WM_MOUSEMOVE, 0, At(20, 10));
  EXPECT_EQ(Printed(window).At(probeX, probeY), expected[1]);
  ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(20, 10));
  EXPECT_EQ(Printed(window).At(probeX, probeY), expected[2]) << "pressed";
  ::SendMessageW(window, WM_LBUTTONUP, 0, At(20, 10));
  ::SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
  Pump();
  EXPECT_EQ(Printed(window).At(probeX, probeY), expected[1]) << "released, still hovered";
  ::SendMessageW(window, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(Printed(window).At(probeX, probeY), expected[0]);
  EXPECT_EQ(combo.CurrentIndex(), 1) << "opening and closing the list changed nothing";

  // keyboard: Down moves to the next item and tells the owner; Space opens and closes the list
  ::SetFocus(window);
  view.commands.clear();
  PressKey(VK_DOWN);
  EXPECT_EQ(::SendMessageW(window, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(combo.CurrentIndex(), 2);
  EXPECT_EQ(TextOf(window), "Deutsch");
  bool told = false;
  for (const auto& command : view.commands) told |= command == std::make_pair(12, static_cast<int>(CBN_SELCHANGE));
  EXPECT_TRUE(told);
  PressKey(VK_SPACE);
  EXPECT_TRUE(::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0));
  PressKey(VK_SPACE);
  EXPECT_FALSE(::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(TextOf(window), "Deutsch");
  // chosen from the open list: Up, then Enter
  view.commands.clear();
  PressKey(VK_SPACE);
  ASSERT_TRUE(::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0));
  PressKey(VK_UP);
  PressKey(VK_RETURN);
  EXPECT_FALSE(::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(combo.CurrentIndex(), 1);
  EXPECT_EQ(TextOf(window), "한국어");
  told = false;
  for (const auto& command : view.commands) told |= command == std::make_pair(12, static_cast<int>(CBN_SELENDOK));
  EXPECT_TRUE(told);

  // list items: the current one in its colour
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  item.CtlID = 12;
  item.itemID = 1;  // the current item
  item.itemAction = ODA_DRAWENTIRE;
  item.hwndItem = window;
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // A 163x22 canvas stands for one list row. The selected row must have the focus background at
  // (2, 2) and some text pixel in the current-item colour within x 10..99.
  HBITMAP canvas = ::CreateCompatibleBitmap(screen, 163, 22);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, canvas);
  item.hDC = dc;
  item.rcItem = {0, 0, 163, 22};
  item.itemState = ODS_SELECTED;
  ::SendMessageW(view.Handle(), WM_DRAWITEM, 12, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(::GetPixel(dc, 2, 2), CImageComboBox::kFocusItemBackground);
  bool currentColour = false;
  for (int x = 10; x < 100 && !currentColour; ++x) {
    for (int y = 0; y < 22 && !currentColour; ++y)
      currentColour = ::GetPixel(dc, x, y) == CImageComboBox::kCurrentItemColour;
  }
  EXPECT_TRUE(currentColour) << "the current item's text in its colour";
  // An unselected row that is not the current item gets a white background and no pixel in the
  // current-item colour.
  item.itemID = 0;
  item.itemState = 0;
  ::SendMessageW(view.Handle(), WM_DRAWITEM, 12, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(::GetPixel(dc, 2, 2), RGB(255, 255, 255));
  bool otherColour = false;
  for (int x = 10; x < 100; ++x) {
    for (int y = 0; y < 22; ++y) otherColour |= ::GetPixel(dc, x, y) == CImageComboBox::kCurrentItemColour;
  }
  EXPECT_FALSE(otherColour) << "other items in grey";
  ::SelectObject(dc, old);
  ::DeleteObject(canvas);
  ::DeleteDC(dc);
}

// ---- page control ----

struct PageRecorder : IPageControlEvent {
  // Asked before every change, with the answer deciding whether it happens; OnPageChanged records
  // only changes that went through.
  bool OnPageChanging(CPageControl*, int index) override {
    asked.push_back(index);
    return allow;
  }
  void OnPageChanged(CPageControl*, int index) override { changed.push_back(index); }
  std::vector<int> asked;
  std::vector<int> changed;
  bool allow = true;
};

// 128 pixels over 8 pages gives 16 pixels a page, so x = 40 hits page 40 / 16 = 2. Dot i is
// centred at (i * 16 + 8, 8). (33, 1) is a corner of dot 2's cell and stays white, which shows the
// dots are round.
TEST(PageControl, ClicksArrowsAndDots) {
  TestView view;
  ASSERT_TRUE(view.CreatePopup("pages", 300, 100, WS_EX_TOPMOST));
  view.Show();
  CPageControl pages;
  ASSERT_TRUE(pages.Create(view.Handle(), 3, 10, 10, 128, 16));
  ASSERT_TRUE(pages.BuildDots());
  pages.SetPageCount(8);
  pages.SetCurrentPage(0);
  PageRecorder recorder;
  pages.SetHandler(&recorder);
  HWND window = pages.Handle();

  Click(window, 40, 8);
  EXPECT_EQ(pages.CurrentPage(), 2);
  EXPECT_EQ(recorder.asked, std::vector<int>{2});
  EXPECT_EQ(recorder.changed, std::vector<int>{2});
  {
    Printed printed(window);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(printed.At(i * 16 + 8, 8), i == 2 ? CPageControl::kCurrentDotColour : CPageControl::kDotColour) << i;
    }
    EXPECT_EQ(printed.At(2 * 16 + 1, 1), RGB(255, 255, 255)) << "round dots on white";
  }
  recorder.allow = false;
  // x = 100 is page 6. The handler refuses it, so the page stays 2 and OnPageChanged is not
  // called.
  Click(window, 100, 8);
  EXPECT_EQ(pages.CurrentPage(), 2) << "refused";
  EXPECT_EQ(recorder.changed, std::vector<int>{2});
  recorder.allow = true;
  EXPECT_EQ(::GetFocus(), window);
  // Right moves to page 3 and End to page 7. Right on the last page stays on 7 and reports
  // nothing, so the changes are 2, 3 and 7.
  PressKey(VK_RIGHT);
  EXPECT_EQ(pages.CurrentPage(), 3);
  PressKey(VK_END);
  EXPECT_EQ(pages.CurrentPage(), 7);
  PressKey(VK_RIGHT);
  EXPECT_EQ(pages.CurrentPage(), 7);
  EXPECT_EQ(recorder.changed, (std::vector<int>{2, 3, 7}));
}

// ---- edit ----

TEST(VCEdit, TextAndTheLineInTheMiddle) {
  // Typed characters go in at the caret placed after "My PC". The client area is a line centred
  // within one pixel, inset one pixel from the side while enabled and none while disabled.
  TestView view;
  ASSERT_TRUE(view.CreatePopup("edit", 300, 100, WS_EX_TOPMOST));
  view.Show();
  CVCEdit edit;
  ASSERT_TRUE(edit.Create(view.Handle(), 4, "My PC", 10, 10, 200, 40));
  HWND window = edit.Handle();
  EXPECT_EQ(TextOf(window), "My PC");
  ::SetFocus(window);
  ::SendMessageW(window, EM_SETSEL, 5, 5);
  for (wchar_t c : std::wstring(L" 2")) ::SendMessageW(window, WM_CHAR, c, 1);
  EXPECT_EQ(TextOf(window), "My PC 2");

  RECT client{};
  ::GetClientRect(window, &client);
  RECT rect{};
  ::GetWindowRect(window, &rect);
  POINT origin{0, 0};
  ::ClientToScreen(window, &origin);
  // above is the gap from the window top to the client top; below is the gap from the client
  // bottom to the window bottom.
  const int above = origin.y - rect.top;
  const int below = rect.bottom - (origin.y + client.bottom);
  EXPECT_GT(client.bottom, 5);
  EXPECT_LT(client.bottom, 40);
  EXPECT_LE(std::abs(above - below), 1) << "the line sits in the middle";
  EXPECT_EQ(origin.x - rect.left, 1) << "one pixel in from the side while enabled";
  ::EnableWindow(window, FALSE);
  ::ClientToScreen(window, &(origin = POINT{0, 0}));
  EXPECT_EQ(origin.x - rect.left, 0);
}

// ---- the keyboard across controls ----

TEST(Keyboard, TabVisitsEveryControlInOrder) {
  // Tab visits the six controls in creation order, with the radio group as one stop. It wraps from
  // the edit back to the button, and Shift+Tab from the button goes back to the edit.
  TestView view;
  ASSERT_TRUE(view.CreatePopup("tabs", 500, 300, WS_EX_TOPMOST));
  view.Show();
  CxSkinButton button;
  ASSERT_TRUE(button.Create(view.Handle(), 1, "OK", 10, 10, 60, 24));
  CImageCheckBox box;
  ASSERT_TRUE(box.Create(view.Handle(), 2, "Remember", 10, 40));
  CImageRadioButton group;
  ASSERT_TRUE(group.Create(view.Handle(), 3, 10, 70));
  group.SetImages(SkinImageBitmap(IDP_SKIN_RADIO_ON, UiScale()), SkinImageBitmap(IDP_SKIN_RADIO_OFF, UiScale()));
  group.SetItems("Pick:", {"A", "B"});
  CImageComboBox combo;
  ASSERT_TRUE(combo.Create(view.Handle(), 4, 10, 100, 160, 120));
  CPageControl pages;
  ASSERT_TRUE(pages.Create(view.Handle(), 5, 10, 140, 64, 16));
  CVCEdit edit;
  ASSERT_TRUE(edit.Create(view.Handle(), 6, "", 10, 170, 160, 30));
  const HWND order[] = {button.Handle(), box.Handle(), group.Handle(), combo.Handle(), pages.Handle(), edit.Handle()};

  ::SetFocus(order[0]);
  for (std::size_t i = 1; i < std::size(order); ++i) {
    PressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), order[i]) << "step " << i;
  }
  PressKey(VK_TAB);
  EXPECT_EQ(::GetFocus(), order[0]) << "round again";
  // Shift is set around the posted Tab and cleared straight after, so later key presses are not
  // shifted.
  SetShift(true);
  PressKey(VK_TAB);
  SetShift(false);
  EXPECT_EQ(::GetFocus(), order[std::size(order) - 1]) << "Shift+Tab goes back";

  // Space and Enter work on whatever has the focus
  ::SetFocus(box.Handle());
  PressKey(VK_SPACE);
  EXPECT_TRUE(box.Checked());
  ::SetFocus(button.Handle());
  view.commands.clear();
  PressKey(VK_RETURN);
  EXPECT_EQ(view.commands, (std::vector<std::pair<int, int>>{{1, BN_CLICKED}}));
}

// The white skins make any mark pixel stand out. A click gives the focus without a mark. After Tab
// the marks are on for the window, drawn two pixels wide on the focused button's edges, including
// its bottom row 29. The button without the focus shows none. From then on a click also shows the
// mark.
TEST(Keyboard, TheFocusMarkShowsOnceTheKeyboardMovedTheFocus) {
  TestView view;
  ASSERT_TRUE(view.CreatePopup("marks", 300, 200, WS_EX_TOPMOST));
  view.Show();
  CxSkinButton first;
  CxSkinButton second;
  ASSERT_TRUE(first.Create(view.Handle(), 1, "One", 10, 10, 80, 30));
  ASSERT_TRUE(second.Create(view.Handle(), 2, "Two", 10, 50, 80, 30));
  first.SetSkin(Solid(RGB(255, 255, 255), 80, 30), nullptr, nullptr, nullptr);
  second.SetSkin(Solid(RGB(255, 255, 255), 80, 30), nullptr, nullptr, nullptr);
  const COLORREF mark = UiPalette::focus;
  // a click gives the focus but no mark, as in the system's dialogs
  Click(first.Handle(), 40, 15);
  ASSERT_EQ(::GetFocus(), first.Handle());
  EXPECT_FALSE(FocusMarksShown(first.Handle()));
  EXPECT_NE(Printed(first.Handle()).At(0, 15), mark);
  // Tab: the focused button shows the mark along its edges (two pixels at 100 %), the other none
  PressKey(VK_TAB);
  ASSERT_EQ(::GetFocus(), second.Handle());
  EXPECT_TRUE(FocusMarksShown(view.Handle()));
  {
    Printed printed(second.Handle());
    EXPECT_EQ(printed.At(0, 15), mark);
    EXPECT_EQ(printed.At(1, 15), mark);
    EXPECT_EQ(printed.At(2, 15), RGB(255, 255, 255)) << "inside the mark, the picture";
    EXPECT_EQ(printed.At(40, 29), mark);
  }
  EXPECT_EQ(Printed(first.Handle()).At(0, 15), RGB(255, 255, 255)) << "no mark without the focus";
  // from then on the mark follows the focus, also to a click
  Click(first.Handle(), 40, 15);
  EXPECT_EQ(Printed(first.Handle()).At(0, 15), mark);
}

// The child reports the same scale as its top window. WM_DPICHANGED to 192 changes both scales,
// gives the popup the suggested 600x400 size and calls ReloadText exactly once.
TEST(ViewWindow, ChildrenDrawAtTheScaleTheirTopWindowKeeps) {
  TestView view;
  ASSERT_TRUE(view.CreatePopup("scaled", 300, 200, 0));
  TestView child;
  ASSERT_TRUE(child.CreateChild(view.Handle(), "child", true));
  EXPECT_EQ(child.Scale(), view.Scale()) << "one scale per top window";
  RECT at{};
  ::GetWindowRect(view.Handle(), &at);
  RECT suggested{at.left, at.top, at.left + 600, at.top + 400};
  ::SendMessageW(view.Handle(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(view.Scale().Dpi(), 192);
  EXPECT_EQ(child.Scale().Dpi(), 192);
  EXPECT_EQ(WindowSize(view.Handle()).cx, 600) << "a popup takes its size at the new scale";
  EXPECT_EQ(WindowSize(view.Handle()).cy, 400);
  EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "reload"), 1) << "and lays itself out again";
}

// ---- the caption strip ----

// A top window that records WM_CLOSE instead of closing.
class CaptionHost final : public CWindow {
 public:
  // Counts WM_CLOSE. The message is not passed on, so the host stays open for the minimise check
  // in the same round.
  int closes = 0;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CLOSE) {
      ++closes;
      return 0;
    }
    return CWindow::OnMessage(message, wParam, lParam);
  }
};

// Each flag set gets a fresh 600x565 host and caption. The caption is 600x30, painted in the
// caption colour. The rightmost slot at x 575 goes to close when present, else to minimise; with
// both, minimise sits at 550. Buttons are at y 5. Close posts WM_CLOSE, counted after the pump,
// and minimise makes the host iconic.
TEST(CaptionBar, ButtonsAtTheRightAndWhatTheyDo) {
  CWindow::RegisterWindowClass(L"DuvCaptionTestHost");
  const struct {
    unsigned flags;
    int closeX;     // -1: no close button
    int minimiseX;  // -1: no minimise button
  } cases[] = {{CCaptionBarWnd::kCloseButton | CCaptionBarWnd::kMinimiseButton, 575, 550},
               {CCaptionBarWnd::kCloseButton, 575, -1},
               {CCaptionBarWnd::kMinimiseButton, -1, 575},
               {0, -1, -1}};
  for (const auto& item : cases) {
    CaptionHost host;
    ASSERT_TRUE(host.Create(L"DuvCaptionTestHost", L"", WS_POPUP, 0, 0, 0, 600, 565, nullptr));
    ::ShowWindow(host.Handle(), SW_SHOWNOACTIVATE);
    CCaptionBarWnd caption(item.flags);
    ASSERT_TRUE(caption.Create(host.Handle()));
    EXPECT_EQ(TextOf(caption.Handle()), "VuzEruridCaptionBarWnd");
    EXPECT_EQ(WindowSize(caption.Handle()).cx, 600);
    EXPECT_EQ(WindowSize(caption.Handle()).cy, 30);
    {
      Printed painted(caption.Handle());
      EXPECT_EQ(painted.At(300, 2), UiPalette::caption) << item.flags;
    }
    HWND close = ::GetDlgItem(caption.Handle(), CCaptionBarWnd::kCloseId);
    HWND minimise = ::GetDlgItem(caption.Handle(), CCaptionBarWnd::kMinimiseId);
    // Converts a button's top-left screen corner into caption client coordinates.
    const auto leftTop = [&](HWND button) {
      RECT rect{};
      ::GetWindowRect(button, &rect);
      POINT at{rect.left, rect.top};
      ::ScreenToClient(caption.Handle(), &at);
      return at;
    };
    if (item.closeX < 0) {
      EXPECT_EQ(close, nullptr) << item.flags;
    } else {
      ASSERT_NE(close, nullptr) << item.flags;
      EXPECT_EQ(TextOf(close), "X");
      EXPECT_EQ(leftTop(close).x, item.closeX) << item.flags;
      EXPECT_EQ(leftTop(close).y, 5);
      ::SendMessageW(close, BM_CLICK, 0, 0);
      Pump();
      EXPECT_EQ(host.closes, 1) << "close posts WM_CLOSE to the parent";
    }
    if (item.minimiseX < 0) {
      EXPECT_EQ(minimise, nullptr) << item.flags;
    } else {
      ASSERT_NE(minimise, nullptr) << item.flags;
      EXPECT_EQ(TextOf(minimise), "_");
      EXPECT_EQ(leftTop(minimise).x, item.minimiseX) << item.flags;
      ::SendMessageW(minimise, BM_CLICK, 0, 0);
      Pump();
      EXPECT_TRUE(::IsIconic(host.Handle())) << "minimise minimises the parent";
    }
    // Both are destroyed at the end of each round, so the next flag set starts from new windows.
    caption.Destroy();
    host.Destroy();
  }
}

}  // namespace
