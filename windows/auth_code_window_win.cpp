/*
 * Shows the pairing code from two threads. Show, Hide and NewCode, called from the controller's
 * thread, change the code state and atomic flags; Changed then posts UM_AUTH_CHANGED, and Follow
 * on the window's thread updates the key tiles, the window text, the tick timer and visibility.
 * Each timer tick runs Tick, which advances the count-down. When the count-down ends, the handler
 * decides what happens next, or without a handler the popup makes a new code itself.
 * OnCreateContents computes the rectangles that DrawWnd paints from, and Cancel or Escape report
 * to the handler.
 */
#include "windows/auth_code_window_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <optional>

#include "base/test_switches.h"
#include "base/text.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/gdi_scoped_win.h"
#include "ui/markup.h"
#include "ui/paint_win.h"
#include "ui/palette.h"
#include "ui/skin_image.h"
#include "ui/skin_pictures.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;

// Posted by Changed and answered by Follow.
constexpr unsigned UM_AUTH_CHANGED = WM_APP + 0x11;
constexpr int kCaptionHeight = CCaptionBarWnd::kHeight;
constexpr int kTitleTop = 60;
constexpr int kClockId = 203;
constexpr int kClockWidth = 24;
constexpr int kClockHeight = 30;
constexpr int kClockGap = 6;
constexpr int kTextMargin = 20;
constexpr int kCancelWidth = 90;
constexpr int kCancelHeight = 30;

// Falls back to the built-in text when the current language has no such string.
std::string LangOr(int id, const char* fallback) {
  std::string text = LoadLangString(id);
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace

CAuthCodeWnd::~CAuthCodeWnd() { Destroy(); }

// Made with an empty title; Follow then sets the window text to the shown code.
bool CAuthCodeWnd::Create() { return CreatePopup("", kWidth, kHeight, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClass); }

void CAuthCodeWnd::Close() { Destroy(); }

void CAuthCodeWnd::ReloadTexts() { ReloadText(); }

// ---- what the controller calls, on any thread ----

void CAuthCodeWnd::Show(bool fixedCodeMode, bool viaRelay) {
  // The flags are set before the post, so Follow and DrawWnd see the new modes.
  fixedMode = fixedCodeMode;
  relayMode = viaRelay;
  state.Activate(fixedCodeMode);
  visible = true;
  Changed();
}

void CAuthCodeWnd::Hide() {
  visible = false;
  state.Deactivate();
  Changed();
}

void CAuthCodeWnd::NewCode() {
  state.NewCode();
  Changed();
}

std::string CAuthCodeWnd::CountdownText() const {
  // Empty while hidden or while the state is not counting, as in fixed-code mode; visible is read
  // atomically because any thread may ask.
  return visible.load() && state.Counting() ? state.CountdownText() : std::string();
}

void CAuthCodeWnd::Changed() {
  // hwnd is read once; without a window nothing is posted and only the state changes.
  if (HWND window = hwnd) ::PostMessageW(window, UM_AUTH_CHANGED, 0, 0);
}

// ---- the window's own thread ----

void CAuthCodeWnd::Follow() {
  if (!hwnd) return;
  const std::string tiles = state.Tiles();
  keys.SetKey(tiles);
  ::SetWindowTextW(hwnd, ToWide(tiles).c_str());
  if (visible.load()) {
    // The first Follow after showing starts the count-down through OnActivate.
    if (!shown) OnActivate();
    // Restarting the timer on each Follow while counting realigns the second ticks with a new
    // code; with tickPeriod 0 no timer starts and the ticks must come from outside.
    if (state.Counting() && tickPeriod > 0) {
      StartTimer(kTickTimer, tickPeriod);  // a new code restarts the second ticks
    } else if (!state.Counting()) {
      StopTimer(kTickTimer);
    }
    ::InvalidateRect(hwnd, nullptr, FALSE);
    // Placement happens only when the popup comes up, so an already visible popup keeps its
    // position.
    if (!::IsWindowVisible(hwnd)) {
      Place();
      ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    }
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::UpdateWindow(hwnd);
  } else {
    if (shown) OnDeactivate();
    ::ShowWindow(hwnd, SW_HIDE);
  }
}

void CAuthCodeWnd::Place() {
  RECT over{};
  // A minimised target window is restored first so that its rectangle is usable; without a visible
  // target the work area is the reference.
  HWND window = centreOver ? centreOver() : nullptr;
  if (window && ::IsWindowVisible(window)) {
    if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
    ::GetWindowRect(window, &over);
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  }
  RECT own{};
  ::GetWindowRect(hwnd, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  // Centres on the reference; e.g. a reference from 0 to 1920 and a width of 500 give x 710.
  const int x = over.left + ((over.right - over.left) - width) / 2;
  const int y = over.top + ((over.bottom - over.top) - height) / 2;
  ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAuthCodeWnd::OnActivate() {
  // The code itself was made when the controller asked to show the popup (the login thread compares
  // with it at once); here only the count-down starts.
  shown = true;
  if (state.Counting() && tickPeriod > 0) StartTimer(kTickTimer, tickPeriod);
}

void CAuthCodeWnd::OnDeactivate() {
  shown = false;
  StopTimer(kTickTimer);
}

void CAuthCodeWnd::Tick() {
  // A tick that arrives after hiding, or when nothing is counting, only stops the timer.
  if (!visible.load() || !state.Counting()) {
    StopTimer(kTickTimer);
    return;
  }
  // A true result from state.Tick means the code has run out; the timer stops before a new code is
  // made.
  if (state.Tick()) {
    StopTimer(kTickTimer);
    if (handler) {
      handler->OnAuthCodeExpired(this);
    } else {
      state.NewCode();
    }
    // Follow shows the new tiles and restarts the timer for the new count-down.
    Follow();
  }
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CAuthCodeWnd::OnCreateContents() {
  title = LangOr(IDS_AUTH_CODE_TITLE, "Authorisation code");
  enterText = LoadLangString(IDS_AUTH_CODE_ENTER);
  noteText = LoadLangString(IDS_AUTH_CODE_NOTE);
  const UiScale scale = Scale();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = client.right - client.left;
  if (!caption.Handle()) {
    caption.Create(hwnd);
  } else {
    caption.ReloadScale();
  }
  // Kept in an optional so that the device context can be given back before the buttons are
  // created.
  std::optional<ClientDc> dc(std::in_place, hwnd);

  const UiFont titleFont = PointFont(20, false, scale);
  const SIZE titleSize = TextSize(*dc, titleFont, title);
  const int titleTop = scale.Px(kTitleTop);
  titleRect = {0, titleTop, width, titleTop + titleSize.cy};
  // This bitmap is used only by DrawWnd in relay mode.
  titleMarkup.Reset(RenderColorForm(DefaultMarkupPrefix() + title, titleFont));

  const int keysTop = titleRect.bottom + scale.Px(20);
  // The keys are created once, then moved to the centre of the width.
  if (!keys.Handle()) keys.Create(hwnd, 0, keysTop);
  const PixelSize keysSize = keys.Size();
  const int keysLeft = (width - keysSize.width) / 2;
  keys.Move(keysLeft, keysTop);

  // the clock and the count-down, centred as a pair on the width of "00:00"
  const UiFont countFont = PointFont(24, false, scale);
  // Measuring "00:00" instead of the current text keeps the layout still while the digits change.
  const SIZE countSize = TextSize(*dc, countFont, "00:00");
  const int countTop = keysTop + keysSize.height + scale.Px(20);
  const PixelSize clock = scale.Px(PixelSize{kClockWidth, kClockHeight});
  const int clockGap = scale.Px(kClockGap);
  // E.g. width 500, clock 24, gap 6 and text 60 px give pairLeft (500 − 90) / 2 = 205: the clock
  // spans 205–229 and the text starts at 235.
  const int pairLeft = (width - (clock.width + clockGap + countSize.cx)) / 2;
  // The right edge of the count-down lines up with the keys' right edge.
  countRect = {pairLeft + clock.width + clockGap, countTop, keysLeft + keysSize.width, countTop + countSize.cy};
  const int clockTop = countTop + (countSize.cy - clock.height) / 2;
  clockRect = {pairLeft, clockTop, pairLeft + clock.width, clockTop + clock.height};

  const int margin = scale.Px(kTextMargin);
  const int textWidth = width - 2 * margin;
  const int enterTop = countRect.bottom + scale.Px(10);
  // The height comes from the text wrapped to the margins, so a longer translation pushes the note
  // and the button down.
  enterRect = {margin, enterTop, width - margin,
               enterTop + WrappedHeight(*dc, PointFont(16, false, scale), enterText, textWidth)};
  const int noteTop = enterRect.bottom + scale.Px(10);
  noteRect = {margin, noteTop, width - margin,
              noteTop + WrappedHeight(*dc, PointFont(14, false, scale), noteText, textWidth)};
  dc.reset();  // given back before the buttons are made

  const std::string cancelText = LangOr(IDS_CANCEL, "Cancel");
  const PixelSize cancelSize = scale.Px(PixelSize{kCancelWidth, kCancelHeight});
  const int cancelLeft = (width - cancelSize.width) / 2;
  // Centres the button in the space below the note; the max with 0 keeps it directly under the
  // note when there is no room left.
  const int cancelTop =
      static_cast<int>(noteRect.bottom + std::max<LONG>(0, (client.bottom - noteRect.bottom - cancelSize.height) / 2));
  // Faces are made only for a button that was created; each face is the button's scaled size.
  if (cancel.Create(hwnd, kCancelId, "Cancel", cancelLeft, cancelTop, cancelSize.width, cancelSize.height)) {
    const UiFont buttonFont = PointFont(13, true, scale);
    HBITMAP faces[3] = {};
    const ColorRef backgrounds[3] = {kSecondaryButton.normal, kSecondaryButton.pressed, kSecondaryButton.hover};
    for (int i = 0; i < 3; ++i) {
      PixelSize size = cancelSize;
      faces[i] = MakeButtonBitmap(backgrounds[i], kSecondaryButton.text, buttonFont, cancelText, size, false, 0);
    }
    cancel.SetSkin(faces[0], faces[1], faces[2], nullptr);
  }
}

void CAuthCodeWnd::FreeContents() { titleMarkup.Reset(); }

void CAuthCodeWnd::OnDestroyContents() {
  StopTimer(kTickTimer);
  caption.Destroy();
  keys.Destroy();
  cancel.Destroy();
  FreeContents();
}

// Cancel is destroyed first because OnCreateContents creates it anew; the caption and the keys
// stay and are only rearranged, and then the keys get the current code again.
void CAuthCodeWnd::ReloadText() {
  if (!hwnd) return;
  cancel.Destroy();
  FreeContents();
  OnCreateContents();
  keys.SetKey(state.Tiles());
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CAuthCodeWnd::DrawWnd(HDC back, const RECT& client) {
  const UiScale scale = Scale();
  FillArea(back, client, UiPalette::background);

  BITMAP info{};
  // In relay mode the title is the markup bitmap, centred in titleRect; without that bitmap, or
  // outside relay mode, it is plain text.
  if (relayMode.load() && titleMarkup && ::GetObjectW(titleMarkup, sizeof(info), &info)) {
    const MemoryDc source(back);
    const GdiSelection selected(source, titleMarkup);
    const int x = (client.right - info.bmWidth) / 2;
    const int y = titleRect.top + ((titleRect.bottom - titleRect.top) - info.bmHeight) / 2;
    ::BitBlt(back, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  } else {
    DrawTextIn(back, PointFont(20, false, scale), UiPalette::secondaryText, title, titleRect,
               DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

  // Fixed-code mode shows neither the clock nor the count-down.
  if (!fixedMode.load()) {
    if (Gdiplus::Bitmap* clock = LoadSkinImage(kClockId, scale)) {
      Gdiplus::Graphics graphics(back);
      graphics.DrawImage(clock, static_cast<int>(clockRect.left), static_cast<int>(clockRect.top),
                         static_cast<int>(clockRect.right - clockRect.left),
                         static_cast<int>(clockRect.bottom - clockRect.top));
    }
    DrawTextIn(back, PointFont(24, false, scale), UiPalette::accent, CountdownText(), countRect,
               DT_SINGLELINE | DT_VCENTER);
  }
  DrawTextIn(back, PointFont(16, false, scale), UiPalette::bodyText, enterText, enterRect,
             DT_CENTER | DT_VCENTER | DT_WORDBREAK);
  DrawTextIn(back, PointFont(14, false, scale), UiPalette::secondaryText, noteText, noteRect,
             DT_CENTER | DT_VCENTER | DT_WORDBREAK);

  // The border starts below the caption height.
  DrawSideBorder(back, client, scale.Px(kCaptionHeight), UiPalette::border, scale.Px(1));
  return true;
}

LRESULT CAuthCodeWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case UM_AUTH_CHANGED: Follow(); return 0;
    case WM_TIMER:
      if (wParam == kTickTimer) {
        Tick();
        return 0;
      }
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == kCancelId && HIWORD(wParam) == BN_CLICKED) {
        Cancel();
        return 0;
      }
      break;
    // Closing by the system is refused, so the pairing cannot end without the handler hearing of
    // it.
    case WM_CLOSE: return 0;  // only Cancel or the controller close the popup
    default: break;
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

void CAuthCodeWnd::Cancel() {
  // Without a handler, Cancel does nothing.
  if (handler) handler->OnAuthCodeCancel(this);
}

bool CAuthCodeWnd::OnEscape() {
  Cancel();
  return true;
}

std::unique_ptr<IAuthCodePopup> CreateAuthCodePopup() {
  auto popup = std::make_unique<CAuthCodeWnd>();
  // One second of the count-down; a test run may shorten it (a code then lasts 31 of the shorter ticks).
  popup->SetTickPeriod(static_cast<UINT>(TestDuration("DUV_TEST_CODE_TICK_MS", std::chrono::seconds(1)).count()));
  return popup;
}

}  // namespace VuzErurid::App
