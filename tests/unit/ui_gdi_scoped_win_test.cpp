// The owners of GDI objects and DCs: what they delete, give back and select back, and when; the label
// control and the shared text measure built on them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ui/gdi_scoped_win.h"
#include "ui/paint_win.h"
#include "ui/palette.h"
#include "ui/text_label_win.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"
#include "ui/view_wnd_win.h"
#include "win_test_support.h"

using namespace VuzErurid;
using namespace VuzErurid::View;

namespace {

const auto* const kEnvironment = &WinTest::AddUiEnvironment();

// Whether the handle still names a GDI object (of that type).
bool Alive(HGDIOBJ object, DWORD type) { return ::GetObjectType(object) == type; }

HBRUSH NewBrush() { return ::CreateSolidBrush(RGB(10, 20, 30)); }

// The owner is passed straight to Alive, so it converts to the handle it holds; leaving the inner
// scope must delete the brush.
TEST(GdiObject, DeletesWhatItHoldsWhenItGoes) {
  HBRUSH raw = NewBrush();
  ASSERT_TRUE(Alive(raw, OBJ_BRUSH));
  {
    const ScopedBrush brush(raw);
    EXPECT_EQ(brush.Get(), raw);
    EXPECT_TRUE(Alive(brush, OBJ_BRUSH));
  }
  EXPECT_FALSE(Alive(raw, OBJ_BRUSH));
  // an empty owner deletes nothing
  { const ScopedPen none; }
}

// Release gives the handle back and empties the owner, so the end of its scope deletes nothing.
TEST(GdiObject, ReleaseHandsTheObjectOn) {
  HBRUSH raw = nullptr;
  {
    ScopedBrush brush(NewBrush());
    raw = brush.Release();
    EXPECT_EQ(brush.Get(), nullptr);
  }
  EXPECT_TRUE(Alive(raw, OBJ_BRUSH)) << "released: no longer the owner's to delete";
  // A new owner adopts the released brush, so it is still deleted when the test ends.
  const ScopedBrush next(raw);
}

TEST(GdiObject, MovesCarryOwnershipAndAssignmentDeletesTheOldObject) {
  HBRUSH first = NewBrush();
  HBRUSH second = NewBrush();
  ScopedBrush a(first);
  // Moving leaves a empty, so a's destruction at the end of the test deletes nothing.
  ScopedBrush b(std::move(a));
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(b.Get(), first);
  ScopedBrush c(second);
  // Move assignment must delete second, which c held, before it takes first from b.
  c = std::move(b);
  EXPECT_FALSE(Alive(second, OBJ_BRUSH)) << "the object an owner held before an assignment is deleted";
  EXPECT_TRUE(Alive(first, OBJ_BRUSH));
  EXPECT_EQ(c.Get(), first);
}

TEST(GdiObject, ResetDeletesTheOldObjectUnlessItIsTheSame) {
  HBRUSH first = NewBrush();
  HBRUSH second = NewBrush();
  ScopedBrush brush(first);
  // Resetting to the handle already held must not delete it, or the owner would go on holding a
  // dead handle.
  brush.Reset(first);
  EXPECT_TRUE(Alive(first, OBJ_BRUSH));
  brush.Reset(second);
  EXPECT_FALSE(Alive(first, OBJ_BRUSH));
  EXPECT_TRUE(Alive(second, OBJ_BRUSH));
  // With no argument Reset deletes the current object and leaves the owner empty.
  brush.Reset();
  EXPECT_FALSE(Alive(second, OBJ_BRUSH));
  EXPECT_EQ(brush.Get(), nullptr);
}

TEST(GdiSelection, SelectsBackWhatWasThereInReverseOrder) {
  const MemoryDc dc;
  ASSERT_NE(dc.Get(), nullptr);
  EXPECT_EQ(::GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  // The DC's original bitmap and pen are recorded so that the state after all selections end can
  // be compared with them.
  const HGDIOBJ firstBitmap = ::GetCurrentObject(dc, OBJ_BITMAP);
  const HGDIOBJ firstPen = ::GetCurrentObject(dc, OBJ_PEN);
  // These owners are declared before the selections, so they outlive them; a GDI object still
  // selected into a DC cannot be deleted.
  const ScopedBitmap bitmap(::CreateCompatibleBitmap(dc, 4, 4));
  const ScopedPen pen(::CreatePen(PS_SOLID, 1, RGB(1, 2, 3)));
  const ScopedPen otherPen(::CreatePen(PS_SOLID, 1, RGB(4, 5, 6)));
  {
    // Each GdiSelection keeps what it replaced; locals go in reverse order, so selectedPen
    // restores the first pen before selectedBitmap restores the first bitmap.
    const GdiSelection selectedBitmap(dc, bitmap);
    const GdiSelection selectedPen(dc, pen);
    EXPECT_EQ(::GetCurrentObject(dc, OBJ_BITMAP), bitmap.Get());
    {
      // Selections of one type stack: when this one goes, pen is current again, not the DC's first
      // pen.
      const GdiSelection selectedOther(dc, otherPen);
      EXPECT_EQ(::GetCurrentObject(dc, OBJ_PEN), otherPen.Get());
    }
    EXPECT_EQ(::GetCurrentObject(dc, OBJ_PEN), pen.Get());
    // nothing to select: nothing changes, now or when it goes
    { const GdiSelection none(dc, nullptr); }
    EXPECT_EQ(::GetCurrentObject(dc, OBJ_PEN), pen.Get());
    { const GdiSelection noDc(nullptr, otherPen); }
  }
  EXPECT_EQ(::GetCurrentObject(dc, OBJ_BITMAP), firstBitmap);
  EXPECT_EQ(::GetCurrentObject(dc, OBJ_PEN), firstPen);
}

// The memory DC must be deleted when its owner goes, not just released, so its old handle names no
// object afterwards.
TEST(ScopedDc, MemoryDcIsDeletedAndScreenDcMeasures) {
  HDC raw = nullptr;
  {
    const MemoryDc dc;
    raw = dc;
    EXPECT_EQ(::GetObjectType(raw), static_cast<DWORD>(OBJ_MEMDC));
  }
  EXPECT_EQ(::GetObjectType(raw), 0u);
  // A null window gives a DC for the whole screen, used here only to read its pixel density.
  const ClientDc screen(nullptr);
  ASSERT_NE(screen.Get(), nullptr);
  EXPECT_GT(::GetDeviceCaps(screen, LOGPIXELSX), 0);
}

// A visible 60 x 40 popup of the system STATIC class, so these tests need no window class of their
// own.
class PlainWindow {
 public:
  PlainWindow() {
    window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
  }
  ~PlainWindow() {
    if (window) ::DestroyWindow(window);
  }
  HWND window = nullptr;
};

TEST(ScopedDc, PaintDcValidatesTheWindowAndWindowDcsWork) {
  PlainWindow plain;
  ASSERT_NE(plain.window, nullptr);
  ::InvalidateRect(plain.window, nullptr, FALSE);
  ASSERT_TRUE(::GetUpdateRect(plain.window, nullptr, FALSE));
  {
    // PaintDc begins a paint on the window; its end must validate the region invalidated above,
    // and Paint() must carry the same DC.
    const PaintDc dc(plain.window);
    EXPECT_NE(dc.Get(), nullptr);
    EXPECT_EQ(dc.Paint().hdc, dc.Get());
  }
  EXPECT_FALSE(::GetUpdateRect(plain.window, nullptr, FALSE)) << "painted: nothing left to paint";
  const ClientDc client(plain.window);
  const WholeWindowDc whole(plain.window);
  EXPECT_NE(client.Get(), nullptr);
  EXPECT_NE(whole.Get(), nullptr);
}

// SetWindowRegion takes its owner by value: on success the window keeps the region, on failure the
// owner deletes it.
TEST(WindowRegion, TheWindowTakesTheRegionOrItIsDeleted) {
  PlainWindow plain;
  ASSERT_NE(plain.window, nullptr);
  HRGN taken = ::CreateRectRgn(0, 0, 30, 20);
  // the system's from now on (it may keep the handle or a copy of it)
  EXPECT_TRUE(SetWindowRegion(plain.window, ScopedRegion(taken)));
  // GetWindowRgn copies into a region that must already exist, so probe starts empty; the 30 x 20
  // region reads back with right 30 and bottom 20.
  const ScopedRegion probe(::CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(::GetWindowRgn(plain.window, probe), SIMPLEREGION);
  RECT box{};
  ::GetRgnBox(probe, &box);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 20);

  HRGN refused = ::CreateRectRgn(0, 0, 5, 5);
  // A null window takes nothing, so the temporary owner deletes refused when the call ends.
  EXPECT_FALSE(SetWindowRegion(nullptr, ScopedRegion(refused)));
  EXPECT_FALSE(Alive(refused, OBJ_REGION)) << "no window took it: deleted";
  EXPECT_FALSE(SetWindowRegion(plain.window, ScopedRegion()));
}

TEST(MeasureText, OneLineAndWrappedAsDrawn) {
  const UiFont font = GetUiFont(UiScale().FontPixels(12), false);
  ASSERT_NE(font, nullptr);
  const SIZE line = MeasureText(font, "aaaa aaaa", DT_SINGLELINE);
  SIZE extent{};
  {
    const ClientDc screen(nullptr);
    extent = TextSize(screen, font, "aaaa aaaa");
  }
  EXPECT_EQ(line.cx, extent.cx);
  EXPECT_EQ(line.cy, extent.cy);
  // a width that holds one word: a line each
  const SIZE word = MeasureText(font, "aaaa", DT_SINGLELINE);
  // word.cx + 2 holds "aaaa" but not "aaaa aaaa", so word breaking gives two lines, twice the
  // one-line height, none wider than the limit.
  const SIZE wrapped = MeasureText(font, "aaaa aaaa", DT_WORDBREAK, word.cx + 2);
  EXPECT_EQ(wrapped.cy, 2 * line.cy);
  EXPECT_LE(wrapped.cx, word.cx + 2);
  // prefix characters are measured as they are
  EXPECT_GT(MeasureText(font, "a&&b", DT_SINGLELINE).cx, MeasureText(font, "a&b", DT_SINGLELINE).cx);
}

// A window with hooks that do nothing; its destructor calls Destroy so the window goes while the
// derived object still exists.
class Host : public IVuzEruridWnd {
 public:
  ~Host() override { Destroy(); }
  void OnCreateContents() override {}
  void OnDestroyContents() override {}
  void OnActivate() override {}
  void OnDeactivate() override {}
  void ReloadText() override {}
};

TEST(TextLabel, ShowsItsTextOnItsBackground) {
  Host host;
  ASSERT_TRUE(host.CreatePopup("label host", 200, 100, 0));
  CTextLabel label;
  ASSERT_TRUE(label.Create(host.Handle(), 77, 16, true, MakeRgb(200, 0, 0), DT_SINGLELINE | DT_LEFT | DT_VCENTER));
  EXPECT_EQ(::GetDlgCtrlID(label.Handle()), 77);
  // Place takes host client coordinates, so the 100 x 40 label spans 10 to 110 across and 20 to 60
  // down.
  label.Place(RECT{10, 20, 110, 60});
  EXPECT_EQ(WinTest::RectIn(label.Handle(), host.Handle()).left, 10);
  EXPECT_EQ(WinTest::RectIn(label.Handle(), host.Handle()).bottom, 60);
  label.SetLabel("WWW");
  EXPECT_EQ(WinTest::TextOf(label.Handle()), "WWW");
  label.SetBackground(MakeRgb(0, 0, 120));
  {
    const WinTest::Printed printed(label.Handle());
    EXPECT_EQ(printed.At(98, 2), RGB(0, 0, 120)) << "right of the text: the background";
    bool red = false;
    // Any pixel exactly in the text colour in the top-left 40 x 40 square shows that the text was
    // drawn; both loops stop at the first one.
    for (int x = 0; x < 40 && !red; ++x) {
      for (int y = 0; y < 40 && !red; ++y) red = printed.At(x, y) == RGB(200, 0, 0);
    }
    EXPECT_TRUE(red) << "the text in its colour";
  }
  // made again: the looks change, the window stays
  HWND made = label.Handle();
  // Create on a label that already has a window keeps that window and takes the new colour; a
  // fresh capture must show green text.
  ASSERT_TRUE(label.Create(host.Handle(), 78, 16, false, MakeRgb(0, 150, 0), DT_SINGLELINE | DT_LEFT | DT_VCENTER));
  EXPECT_EQ(label.Handle(), made);
  const WinTest::Printed again(label.Handle());
  bool green = false;
  for (int x = 0; x < 40 && !green; ++x) {
    for (int y = 0; y < 40 && !green; ++y) green = again.At(x, y) == RGB(0, 150, 0);
  }
  EXPECT_TRUE(green);
}

}  // namespace
