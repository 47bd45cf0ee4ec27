// The pairing page's key state: the key's tiles, its count-down, and Retry once it expired.
#include "windows/pairing_page_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include "windows/pairing_parts_win.h"
#include "ui/gdi_scoped_win.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/markup.h"
#include "ui/paint_win.h"
#include "ui/skin_image.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;
using namespace PairingParts;

// Skin image drawn as the clock beside the count-down; the sizes below are unscaled pixels.
constexpr int kClockId = 203;
constexpr int kClockWidth = 24;
constexpr int kClockHeight = 30;
constexpr int kClockGap = 6;

}  // namespace

// ---- the key ----

CPairingKeyWnd::~CPairingKeyWnd() { Destroy(); }

bool CPairingKeyWnd::Create(HWND parent) { return CreateChild(parent, kPairingKeyName, false); }

// Lays out from the client width, top down: title, key tiles, then the clock and count-down row,
// the hint and Cancel. Retry and the expired notice take the region below the tiles. ReloadText
// also calls this.
void CPairingKeyWnd::OnCreateContents() {
  const UiScale scale = Scale();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = client.right - client.left;

  title.Reset(
      RenderColorForm(DefaultMarkupPrefix() + LoadLangString(IDS_PAIRING_KEY_TITLE), PointFont(20, false, scale)));
  const SIZE titleSize = BitmapSize(title);
  const int titleTop = scale.Px(35);
  titleAt = {(width - titleSize.cx) / 2, titleTop};

  // With an empty title bitmap, the height of "Ag" keeps the tiles from moving up.
  const int titleHeight =
      titleSize.cy > 0 ? titleSize.cy : TextSize(ClientDc(hwnd), PointFont(20, false, scale), "Ag").cy;
  const int keysTop = titleTop + titleHeight + scale.Px(24);
  // The key tiles are created once and re-centred on each call.
  if (!keys.Handle()) keys.Create(hwnd, 0, keysTop);
  const PixelSize keysSize = keys.Size();
  const int keysLeft = (width - keysSize.width) / 2;
  keys.Move(keysLeft, keysTop);
  const int keysBottom = keysTop + keysSize.height;

  // the clock and the count-down, centred as a pair on the width of "00:00"
  const SIZE countSize = TextSize(ClientDc(hwnd), PointFont(24, false, scale), "00:00");
  const int countTop = keysBottom + scale.Px(20);
  const PixelSize clock = scale.Px(PixelSize{kClockWidth, kClockHeight});
  const int clockGap = scale.Px(kClockGap);
  // Example: width 400, clock 24, gap 6 and "00:00" 60 wide give pairLeft = (400 - 90) / 2 = 155,
  // so the count-down starts at 185.
  const int pairLeft = (width - (clock.width + clockGap + countSize.cx)) / 2;
  // The count-down's right edge is set to the tiles' right edge.
  const RECT countRect{pairLeft + clock.width + clockGap, countTop, keysLeft + keysSize.width, countTop + countSize.cy};
  const int clockTop = countTop + (countSize.cy - clock.height) / 2;
  clockRect = {pairLeft, clockTop, pairLeft + clock.width, clockTop + clock.height};
  countdown.Create(hwnd, kCountdownLabelId, 24, false, UiPalette::accent, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  countdown.Place(countRect);

  hint.Reset(
      RenderColorForm(DefaultMarkupPrefix() + LoadLangString(IDS_PAIRING_KEY_HINT), PointFont(16, false, scale)));
  const SIZE hintSize = BitmapSize(hint);
  hintAt = {(width - hintSize.cx) / 2, countRect.bottom + scale.Px(10)};

  // Retry takes the count-down's place once the key expired.
  retry.Destroy();
  const int retryTop = keysBottom + scale.Px(34);
  const PixelSize retrySize = scale.Px(PixelSize{110, 40});
  if (retry.Create(hwnd, kRetryId, "Pairing Retry", (width - retrySize.width) / 2, retryTop, retrySize.width,
                   retrySize.height)) {
    PixelSize size = retrySize;
    SkinTextButton(retry, kPrimaryButton, PointFont(16, true, scale), LoadLangString(IDS_PAIRING_RETRY), size, false);
  }
  expiredNotice.Reset(
      RenderColorForm(DefaultMarkupPrefix() + LoadLangString(IDS_PAIRING_KEY_EXPIRED), PointFont(16, false, scale)));
  const SIZE noticeSize = BitmapSize(expiredNotice);
  expiredAt = {(width - noticeSize.cx) / 2, retryTop + retrySize.height + scale.Px(30)};

  cancel.Destroy();
  const int cancelTop = hintAt.y + hintSize.cy + scale.Px(30);
  const PixelSize cancelSize = scale.Px(PixelSize{90, 30});
  if (cancel.Create(hwnd, kCancelKeyId, "Pairing Cancel", (width - cancelSize.width) / 2, cancelTop, cancelSize.width,
                    cancelSize.height)) {
    PixelSize size = cancelSize;
    SkinTextButton(cancel, kSecondaryButton, PointFont(13, true, scale), LoadLangString(IDS_CANCEL), size, false);
  }
  // Shows the children that match the current state.
  Apply();
}

void CPairingKeyWnd::FreeBitmaps() {
  for (ScopedBitmap* bitmap : {&title, &hint, &expiredNotice}) bitmap->Reset();
}

void CPairingKeyWnd::OnDestroyContents() {
  // The timer is stopped before the children go, so no tick reaches a destroyed label.
  StopTimer(kTickTimer);
  keys.Destroy();
  retry.Destroy();
  cancel.Destroy();
  countdown.Destroy();
  FreeBitmaps();
}

void CPairingKeyWnd::ReloadText() {
  if (!hwnd) return;
  // The old bitmaps are freed before OnCreateContents renders new ones.
  FreeBitmaps();
  OnCreateContents();
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CPairingKeyWnd::OnDeactivate() { StopTimer(kTickTimer); }

// An expired key shows Retry; otherwise the count-down and Cancel are shown.
void CPairingKeyWnd::Apply() {
  if (!hwnd) return;
  keys.SetKey(state.Tiles());
  countdown.SetLabel(state.Countdown());
  ShowChild(countdown.Handle(), !state.Expired());
  ShowChild(retry.Handle(), state.Expired());
  ShowChild(cancel.Handle(), !state.Expired());
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CPairingKeyWnd::Reset() {
  StopTimer(kTickTimer);
  state.Reset();
  Apply();
}

void CPairingKeyWnd::SetKey(const std::string& text, int seconds) {
  StopTimer(kTickTimer);
  // The timer starts only when the state accepts the key and tickPeriod is positive.
  if (state.SetKey(text, seconds) && tickPeriod > 0) StartTimer(kTickTimer, tickPeriod);
  Apply();
}

void CPairingKeyWnd::Expire() {
  state.Expire();
  Apply();
  // Apply runs first, so Retry is visible before the timer stops.
  StopTimer(kTickTimer);
}

// A tick with nothing counting stops the timer. A tick that ends the time expires the key.
// Otherwise only the count-down label changes.
void CPairingKeyWnd::Tick() {
  if (!state.Counting()) {
    StopTimer(kTickTimer);
    return;
  }
  if (state.Tick()) {
    Expire();
    return;
  }
  countdown.SetLabel(state.Countdown());
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CPairingKeyWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  Blit(back, title, titleAt);
  // The clock and the hint are drawn only while the key is live; once it expires, the expired
  // notice is drawn instead. The clock is skipped when its image does not load.
  if (!state.Expired()) {
    if (Gdiplus::Bitmap* clock = LoadSkinImage(kClockId, Scale())) {
      Gdiplus::Graphics graphics(back);
      graphics.DrawImage(clock, static_cast<int>(clockRect.left), static_cast<int>(clockRect.top),
                         static_cast<int>(clockRect.right - clockRect.left),
                         static_cast<int>(clockRect.bottom - clockRect.top));
    }
    Blit(back, hint, hintAt);
  } else {
    Blit(back, expiredNotice, expiredAt);
  }
  return true;
}

LRESULT CPairingKeyWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTickTimer) {
    Tick();
    return 0;
  }
  // Retry and Cancel clicks are passed up to the page, which handles them.
  if (message == WM_COMMAND && PassCommandUp(hwnd, wParam, lParam, {kRetryId, kCancelKeyId})) return 0;
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::App
