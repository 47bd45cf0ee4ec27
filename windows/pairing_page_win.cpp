#include "windows/pairing_page_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <thread>

#include "windows/pairing_rules.h"
#include "base/text.h"
#include "controller/controller.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/dpi_win.h"
#include "ui/gdi_scoped_win.h"
#include "ui/markup.h"
#include "ui/paint_win.h"
#include "ui/skin_image.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;

constexpr int kClockId = 203;
constexpr int kClockWidth = 24;
constexpr int kClockHeight = 30;
constexpr int kClockGap = 6;
constexpr int kButtonMargin = 5;
constexpr const char* kUnknownNameDevice = "Unknown Name Device";
constexpr const char* kUnknownDevice = "[Unknown Device]";
constexpr const wchar_t* kKeyFailed = L"\uD0A4 \uBC1C\uAE09 \uC2E4\uD328";  // "키 발급 실패"

void DrawPicture(HDC dc, int id, int x, int y, const UiScale& scale) {
  Gdiplus::Bitmap* picture = LoadSkinImage(id, scale);
  if (!picture) return;
  Gdiplus::Graphics graphics(dc);
  graphics.DrawImage(picture, x, y, static_cast<int>(picture->GetWidth()), static_cast<int>(picture->GetHeight()));
}

SIZE PictureSize(int id, const UiScale& scale) {
  Gdiplus::Bitmap* picture = LoadSkinImage(id, scale);
  if (!picture) return {scale.Px(400), scale.Px(140)};
  return {static_cast<LONG>(picture->GetWidth()), static_cast<LONG>(picture->GetHeight())};
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !::GetObjectW(bitmap, sizeof(info), &info)) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

void Blit(HDC dc, HBITMAP bitmap, POINT at) {
  const SIZE size = BitmapSize(bitmap);
  if (size.cx <= 0) return;
  const MemoryDc source(dc);
  const GdiSelection selected(source, bitmap);
  ::BitBlt(dc, at.x, at.y, size.cx, size.cy, source, 0, 0, SRCCOPY);
}

int ClientWidth(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  return client.right - client.left;
}

// A text button of a standard style: three state pictures of the label; with autoWidth as wide as the
// label needs (text width + 2 x margin) but at least the given width. size: in pixels of the button's
// scale (in and out).
void SkinTextButton(CxSkinButton& button, const ButtonStyle& style, UiFont font, const std::string& label,
                    PixelSize& size, bool autoWidth) {
  const ColorRef backgrounds[3] = {style.normal, style.pressed, style.hover};
  const int margin = button.Scale().Px(kButtonMargin);
  HBITMAP faces[3] = {};
  for (int i = 0; i < 3; ++i) {
    PixelSize face = size;
    faces[i] = MakeButtonBitmap(backgrounds[i], style.text, font, label, face, autoWidth, margin);
    if (i == 0) size = face;
  }
  button.SetSkin(faces[0], faces[1], faces[2], nullptr);
}

// Shown by its own style, whether or not its parents are.
bool IsShown(HWND window) { return window && (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

void ShowChild(HWND window, bool show) {
  if (window) ::ShowWindow(window, show ? SW_SHOWNA : SW_HIDE);
}

// What a state window's button tells the page: its WM_COMMAND, passed up.
bool PassCommandUp(HWND window, WPARAM wParam, LPARAM lParam, std::initializer_list<int> ids) {
  if (HIWORD(wParam) != BN_CLICKED) return false;
  for (int id : ids) {
    if (LOWORD(wParam) == id) {
      ::SendMessageW(::GetParent(window), WM_COMMAND, wParam, lParam);
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- CPairingPictureWnd ----

bool CPairingPictureWnd::Create(HWND parent, const char* name) { return CreateChild(parent, name, false); }

void CPairingPictureWnd::SetComputerName(const std::string& name) {
  computerName = name;
  nameLabel.SetLabel(name);
}

void CPairingPictureWnd::OnCreateContents() {
  const UiScale scale = Scale();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = client.right - client.left;
  const SIZE picture = PictureSize(pictureId, scale);
  const int left = (width - picture.cx) / 2;
  const int pictureTop = scale.Px(kPictureTop);
  // The name sits over the point 122 pixels right of the picture's left edge (its computer on the picture).
  nameLabel.Create(hwnd, kComputerNameLabelId, 16, true, MakeRgb(0, 0, 0), DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
  nameLabel.Place({0, scale.Px(67), 2 * left + scale.Px(244), pictureTop});
  nameLabel.SetLabel(computerName);
  MakeContents(left, picture.cx, pictureTop + picture.cy, client.bottom);
}

void CPairingPictureWnd::OnDestroyContents() {
  nameLabel.Destroy();
  FreeContents();
}

void CPairingPictureWnd::ReloadText() {
  if (!hwnd) return;
  FreeContents();
  OnCreateContents();
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CPairingPictureWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  const UiScale scale = Scale();
  const SIZE picture = PictureSize(pictureId, scale);
  DrawPicture(back, pictureId, (client.right - picture.cx) / 2, scale.Px(kPictureTop), scale);
  DrawContents(back);
  return true;
}

LRESULT CPairingPictureWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && PassCommandUp(hwnd, wParam, lParam, {kRequestKeyId, kDisconnectId})) return 0;
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

void CPairingPictureWnd::MakePrimaryButton(CxSkinButton& button, HWND parent, int id, const std::string& windowText,
                                           const std::string& label, int minWidth, int centre, int top) {
  button.Destroy();
  const UiScale scale = WindowScale(parent);
  PixelSize size = scale.Px(PixelSize{minWidth, 40});
  if (!button.Create(parent, id, windowText, 0, top, size.width, size.height)) return;
  SkinTextButton(button, kPrimaryButton, PointFont(16, true, scale), label, size, true);
  ::SetWindowPos(button.Handle(), nullptr, centre - size.width / 2, top, size.width, size.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- the intro ----

CPairingIntroWnd::~CPairingIntroWnd() { Destroy(); }

void CPairingIntroWnd::MakeContents(int left, int width, int top, int bottom) {
  const UiScale scale = Scale();
  body = LoadLangString(IDS_PAIRING_INTRO);
  const int bodyHeight = WrappedHeight(ClientDc(hwnd), PointFont(16, false, scale), body, width);
  const int buttonHeight = scale.Px(40);
  const int gap = scale.Px(10);
  const int block = bodyHeight + gap + buttonHeight;
  const int blockTop = top + std::max(0, (bottom - top - block) / 2);
  bodyRect = {left, blockTop, left + width, blockTop + bodyHeight};
  const int clientWidth = ClientWidth(hwnd);
  MakePrimaryButton(request, hwnd, kRequestKeyId, "Request Pairing Key", LoadLangString(IDS_PAIRING_REQUEST_KEY), 160,
                    clientWidth / 2, bodyRect.bottom + gap);
  if (!promotion.Handle()) {
    promotion.Create(hwnd);
  } else {
    promotion.Layout();
  }
  // first in the Tab order, as it is first from the top
  ::SetWindowPos(promotion.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CPairingIntroWnd::FreeContents() {
  request.Destroy();
  // the promotion strip stays; it is destroyed with the window
}

void CPairingIntroWnd::ReloadText() {
  CPairingPictureWnd::ReloadText();
  promotion.ReloadText();
}

void CPairingIntroWnd::ReloadScale() {
  CPairingPictureWnd::ReloadText();
  promotion.ReloadScale();
}

void CPairingIntroWnd::DrawContents(HDC back) {
  DrawTextIn(back, PointFont(16, false, Scale()), UiPalette::bodyText, body, bodyRect, DT_WORDBREAK | DT_CENTER);
}

// ---- relay pending ----

CPairingRelayConnectPendingWnd::~CPairingRelayConnectPendingWnd() { Destroy(); }

void CPairingRelayConnectPendingWnd::MakeContents(int left, int width, int top, int bottom) {
  body = LoadLangString(IDS_PAIRING_RELAY_PENDING);
  const int bodyHeight = WrappedHeight(ClientDc(hwnd), PointFont(16, false, Scale()), body, width);
  const int bodyTop = top + std::max(0, (bottom - top - bodyHeight) / 2);
  bodyRect = {left, bodyTop, left + width, bodyTop + bodyHeight};
}

void CPairingRelayConnectPendingWnd::DrawContents(HDC back) {
  DrawTextIn(back, PointFont(16, false, Scale()), UiPalette::bodyText, body, bodyRect, DT_WORDBREAK | DT_CENTER);
}

// ---- connected ----

CPairingConnectedWnd::~CPairingConnectedWnd() { Destroy(); }

void CPairingConnectedWnd::SetPhoneName(const std::string& name) {
  phoneName = name.empty() ? std::string(kUnknownDevice) : name;
  phoneLabel.SetLabel(phoneName);
}

void CPairingConnectedWnd::MakeContents(int left, int width, int top, int bottom) {
  const UiScale scale = Scale();
  body = LoadLangString(IDS_PAIRING_CONNECTED);
  int nameHeight = 0;
  int bodyHeight = 0;
  {
    const ClientDc dc(hwnd);
    nameHeight = TextSize(dc, PointFont(20, false, scale), "Ag").cy;
    bodyHeight = WrappedHeight(dc, PointFont(16, false, scale), body, width);
  }
  const int nameGap = scale.Px(6);
  const int buttonGap = scale.Px(10);
  const int block = nameHeight + nameGap + bodyHeight + buttonGap + scale.Px(40);
  const int blockTop = top + std::max(0, (bottom - top - block) / 2);
  phoneLabel.Create(hwnd, kPhoneNameLabelId, 20, false, UiPalette::accent, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  phoneLabel.Place({left, blockTop, left + width, blockTop + nameHeight});
  phoneLabel.SetLabel(phoneName.empty() ? std::string(kUnknownDevice) : phoneName);
  bodyRect = {left, blockTop + nameHeight + nameGap, left + width, blockTop + nameHeight + nameGap + bodyHeight};
  MakePrimaryButton(disconnect, hwnd, kDisconnectId, "Request Pairing Key", LoadLangString(IDS_PAIRING_DISCONNECT),
                    110, ClientWidth(hwnd) / 2, bodyRect.bottom + buttonGap);
}

void CPairingConnectedWnd::FreeContents() {
  disconnect.Destroy();
  phoneLabel.Destroy();
}

void CPairingConnectedWnd::DrawContents(HDC back) {
  DrawTextIn(back, PointFont(16, false, Scale()), UiPalette::bodyText, body, bodyRect, DT_WORDBREAK | DT_CENTER);
}

// ---- the key ----

CPairingKeyWnd::~CPairingKeyWnd() { Destroy(); }

bool CPairingKeyWnd::Create(HWND parent) { return CreateChild(parent, kPairingKeyName, false); }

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

  const int titleHeight =
      titleSize.cy > 0 ? titleSize.cy : TextSize(ClientDc(hwnd), PointFont(20, false, scale), "Ag").cy;
  const int keysTop = titleTop + titleHeight + scale.Px(24);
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
  const int pairLeft = (width - (clock.width + clockGap + countSize.cx)) / 2;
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
  Apply();
}

void CPairingKeyWnd::FreeBitmaps() {
  for (ScopedBitmap* bitmap : {&title, &hint, &expiredNotice}) bitmap->Reset();
}

void CPairingKeyWnd::OnDestroyContents() {
  StopTimer(kTickTimer);
  keys.Destroy();
  retry.Destroy();
  cancel.Destroy();
  countdown.Destroy();
  FreeBitmaps();
}

void CPairingKeyWnd::ReloadText() {
  if (!hwnd) return;
  FreeBitmaps();
  OnCreateContents();
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CPairingKeyWnd::OnDeactivate() { StopTimer(kTickTimer); }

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
  if (state.SetKey(text, seconds) && tickPeriod > 0) StartTimer(kTickTimer, tickPeriod);
  Apply();
}

void CPairingKeyWnd::Expire() {
  state.Expire();
  Apply();
  StopTimer(kTickTimer);
}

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
  if (message == WM_COMMAND && PassCommandUp(hwnd, wParam, lParam, {kRetryId, kCancelKeyId})) return 0;
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

// ---- the notice ----

CPairingNoticeWnd::~CPairingNoticeWnd() { Destroy(); }

bool CPairingNoticeWnd::Create(HWND parent) {
  if (!CreateChild(parent, kPairingNoticeName, false)) return false;
  Layout();
  return true;
}

void CPairingNoticeWnd::SetLines(const std::string& pausedLine, const std::string& failedLine) {
  paused = pausedLine;
  failed = failedLine;
  pausedLabel.SetLabel(paused);
  failedLabel.SetLabel(failed);
  Layout();
}

void CPairingNoticeWnd::OnCreateContents() {
  pausedLabel.Create(hwnd, kPausedLabelId, 10, true, UiPalette::accent, DT_WORDBREAK | DT_LEFT);
  pausedLabel.SetBackground(UiPalette::promotionBackground);
  failedLabel.Create(hwnd, kFailedLabelId, 10, false, UiPalette::secondaryText, DT_WORDBREAK | DT_LEFT);
  failedLabel.SetBackground(UiPalette::promotionBackground);
  ReloadText();
}

void CPairingNoticeWnd::ReloadText() {
  if (!hwnd) return;
  const UiScale scale = Scale();
  const std::string label = LoadLangString(IDS_PAIRING_RESUME);
  const PixelSize buttonSize = scale.Px(PixelSize{110, 30});
  if (!resume.Handle()) resume.Create(hwnd, kResumePairingId, label, 0, 0, buttonSize.width, buttonSize.height);
  if (resume.Handle()) {
    ::SetWindowTextW(resume.Handle(), ToWide(label).c_str());
    PixelSize size = buttonSize;
    SkinTextButton(resume, kPrimaryButton, PointFont(12, true, scale), label, size, true);
  }
  Layout();
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CPairingNoticeWnd::Layout() {
  HWND parent = hwnd ? ::GetParent(hwnd) : nullptr;
  if (!parent) return;
  const UiScale scale = Scale();
  const int width = ClientWidth(parent);
  const int margin = scale.Px(20);
  const int gap = scale.Px(12);
  const bool withButton = !paused.empty() && resume.Handle();
  const SIZE buttonSize = withButton ? WindowSize(resume.Handle()) : SIZE{0, 0};
  const int textRight = withButton ? width - margin - buttonSize.cx - gap : width - margin;
  const int textWidth = std::max(1, textRight - margin);
  int pausedHeight = 0;
  int failedHeight = 0;
  {
    const ClientDc dc(parent);
    if (!paused.empty()) pausedHeight = WrappedHeight(dc, PointFont(10, true, scale), paused, textWidth);
    if (!failed.empty()) failedHeight = WrappedHeight(dc, PointFont(10, false, scale), failed, textWidth);
  }
  const int between = pausedHeight > 0 && failedHeight > 0 ? scale.Px(2) : 0;
  const int block = pausedHeight + between + failedHeight;
  const int height = std::clamp(block + scale.Px(12), scale.Px(kMinHeight), scale.Px(kMaxHeight));
  ::SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  const int top = std::max(0, (height - block) / 2);
  pausedLabel.Place({margin, top, textRight, top + pausedHeight});
  failedLabel.Place({margin, top + pausedHeight + between, textRight, top + pausedHeight + between + failedHeight});
  if (resume.Handle()) {
    ::SetWindowPos(resume.Handle(), nullptr, width - margin - buttonSize.cx, (height - buttonSize.cy) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowChild(resume.Handle(), withButton);
  }
}

void CPairingNoticeWnd::OnDestroyContents() {
  pausedLabel.Destroy();
  failedLabel.Destroy();
  resume.Destroy();
}

bool CPairingNoticeWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::promotionBackground);
  return true;
}

LRESULT CPairingNoticeWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && PassCommandUp(hwnd, wParam, lParam, {kResumePairingId})) return 0;
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

// ---- the page ----

CPairingWnd::~CPairingWnd() {
  Unregister();
  Destroy();
}

bool CPairingWnd::Create(HWND host) { return CreateChild(host, kPairingPageName, false); }

void CPairingWnd::Unregister() {
  target = nullptr;
  if (registered && controller) controller->UnregisterNotifyWindow(this);
  registered = false;
}

void CPairingWnd::Post(unsigned message) {
  if (HWND window = target.load()) ::PostMessageW(window, message, 0, 0);
}

void CPairingWnd::OnRelayStateChanged(bool online) {
  if (HWND window = target.load()) ::PostMessageW(window, UM_PAIRING_RELAY, online ? 1 : 0, 0);
}

void CPairingWnd::OnPairingGuardChanged() {
  if (HWND window = target.load()) ::PostMessageW(window, UM_PAIRING_GUARD, 0, 0);
}

void CPairingWnd::RefreshNotice() {
  using Controller::PairingGuard;
  StopTimer(kNoticeTimer);
  if (!controller || !hwnd) return;
  const PairingGuard::Status status = controller->GetPairingGuardStatus();
  const auto seconds = [](PairingGuard::Clock::time_point t) {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
  };
  const PairingGuard::Clock::time_point now = PairingGuard::Clock::now();
  const std::string until =
      status.paused ? FormatPauseEnd(LocalCivilTime(seconds(now)), LocalCivilTime(seconds(status.pausedUntil))) : "";
  const GuardView view{status.paused, status.reason == PairingGuard::Reason::wrongCodes, status.failedPairings};
  const PairingNotice notice = MakePairingNotice(view, until, [](int id) { return LoadLangString(id); });
  noticeWanted = notice.Shown();
  noticeWnd.SetLines(notice.paused, notice.failed);
  const bool show = noticeWanted && current != State::key;
  if (show && !IsShown(noticeWnd.Handle())) {
    ::SetWindowPos(noticeWnd.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    noticeWnd.Show();
  } else if (!show && IsShown(noticeWnd.Handle())) {
    noticeWnd.Hide();
  }
  ::InvalidateRect(noticeWnd.Handle(), nullptr, FALSE);
  if (status.paused) {
    // Looked at again when the pause ends (and at least every minute, should the clock be changed).
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(status.pausedUntil - now).count();
    StartTimer(kNoticeTimer, static_cast<UINT>(std::clamp<long long>(left + 500, 500, 60000)));
  }
}

void CPairingWnd::OnCreateContents() {
  introWnd.Create(hwnd, kPairingIntroName);
  keyWnd.Create(hwnd);
  connectedWnd.Create(hwnd, kPairingConnectedName);
  pendingWnd.Create(hwnd, kPairingRelayPendingName);
  noticeWnd.Create(hwnd);
  if (controller) {
    RefreshComputerName();
    // Listen first, then look: a change in between arrives as a notification.
    target = hwnd;
    controller->RegisterNotifyWindow(this);
    registered = true;
    relayOnline = controller->RelayState() != 0;
    if (controller->IsSessionOpen()) {
      OnConnected();
      RefreshNotice();
      return;
    }
  }
  ShowIdle();
  RefreshNotice();
}

void CPairingWnd::RefreshComputerName() {
  if (!controller || !hwnd) return;
  const std::string name = controller->PcName();
  if (!name.empty() && name != computerName) SetComputerName(name);
  if (name.empty()) {
    StartTimer(kNameTimer, 500);
  } else {
    StopTimer(kNameTimer);
  }
}

void CPairingWnd::OnDestroyContents() {
  StopTimer(kNameTimer);
  StopTimer(kNoticeTimer);
  Unregister();
  noticeWnd.Destroy();
  introWnd.Destroy();
  keyWnd.Destroy();
  connectedWnd.Destroy();
  pendingWnd.Destroy();
}

void CPairingWnd::ReloadText() {
  introWnd.ReloadText();
  keyWnd.ReloadText();
  connectedWnd.ReloadText();
  pendingWnd.ReloadText();
  noticeWnd.ReloadText();
  RefreshNotice();
}

void CPairingWnd::ReloadScale() {
  for (IVuzEruridWnd* state : std::initializer_list<IVuzEruridWnd*>{&introWnd, &keyWnd, &connectedWnd, &pendingWnd}) {
    if (HWND window = state->Handle()) {
      // each state covers the page
      RECT area{};
      ::GetClientRect(hwnd, &area);
      ::SetWindowPos(window, nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    state->ReloadScale();
  }
  noticeWnd.ReloadScale();  // its width follows the page, its height the texts
}

bool CPairingWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  return true;
}

void CPairingWnd::SetComputerName(const std::string& name) {
  computerName = name;
  introWnd.SetComputerName(name);
  connectedWnd.SetComputerName(name);
  pendingWnd.SetComputerName(name);
}

void CPairingWnd::ShowIdle() { ShowState(relayOnline ? State::intro : State::relayPending); }

void CPairingWnd::ShowState(State state) {
  current = state;
  struct Entry {
    State state;
    IVuzEruridWnd* window;
  };
  const Entry entries[] = {{State::intro, &introWnd},
                           {State::key, &keyWnd},
                           {State::connected, &connectedWnd},
                           {State::relayPending, &pendingWnd}};
  for (const Entry& entry : entries) {
    if (entry.state != state && IsShown(entry.window->Handle())) {
      entry.window->Hide();
    }
  }
  for (const Entry& entry : entries) {
    if (entry.state == state && entry.window->Handle() && !IsShown(entry.window->Handle())) {
      entry.window->Show();
    }
  }
  // The notice stays over every state but the key's.
  const bool notice = noticeWanted && state != State::key;
  if (notice && !IsShown(noticeWnd.Handle())) {
    ::SetWindowPos(noticeWnd.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    noticeWnd.Show();
  } else if (!notice && IsShown(noticeWnd.Handle())) {
    noticeWnd.Hide();
  }
}

void CPairingWnd::OnConnected() {
  const std::string name = controller ? controller->SessionPhoneName() : std::string();
  phoneName = name.empty() ? std::string(kUnknownNameDevice) : name;
  connected = true;
  connectedWnd.SetPhoneName(phoneName);
  ShowState(State::connected);
}

namespace {

// Runs `work` on a thread of its own; false when no thread could be started.
bool RunDetached(std::function<void()> work) {
  try {
    std::thread([work = std::move(work)] {
      try {
        work();
      } catch (...) {
      }
    }).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void CPairingWnd::RequestKey() {
  if (keyRequest) return;  // one request at a time
  const Controller::CVuzEruridController::PincodeCalls calls =
      controller ? controller->GetPincodeCalls() : Controller::CVuzEruridController::PincodeCalls{};
  auto answer = std::make_shared<KeyAnswer>();
  HWND window = hwnd;
  // The thread holds nothing of this page or the controller: either may be gone when it ends.
  const bool started = calls.get && RunDetached([answer, get = calls.get, window] {
    std::string pincode;
    int life = 0;
    const bool ok = get(pincode, life);
    {
      const std::lock_guard<std::mutex> guard(answer->lock);
      answer->done = true;
      answer->ok = ok;
      answer->pincode = pincode;
      answer->lifeSeconds = life;
    }
    ::PostMessageW(window, UM_PAIRING_KEY, 0, 0);
  });
  if (!started) {
    ::MessageBoxW(hwnd, kKeyFailed, L"", MB_OK);
    return;
  }
  keyRequest = std::move(answer);
}

void CPairingWnd::OnKeyAnswer() {
  if (!keyRequest) return;
  bool ok = false;
  std::string pincode;
  int life = 0;
  {
    const std::lock_guard<std::mutex> guard(keyRequest->lock);
    if (!keyRequest->done) return;
    ok = keyRequest->ok;
    pincode = keyRequest->pincode;
    life = keyRequest->lifeSeconds;
  }
  keyRequest.reset();
  if (!ok) {
    ::MessageBoxW(hwnd, kKeyFailed, L"", MB_OK);
    return;
  }
  if (connected) {
    // A phone came meanwhile: the key is not shown, and given back.
    if (controller) {
      if (auto remove = controller->GetPincodeCalls().remove) RunDetached([remove, pincode] { remove(pincode); });
    }
    return;
  }
  ShowState(State::key);
  keyWnd.SetKey(pincode, life);
}

void CPairingWnd::CancelKey() {
  const std::string key = keyWnd.State().Key();
  if (!key.empty() && controller) {
    if (auto remove = controller->GetPincodeCalls().remove) RunDetached([remove, key] { remove(key); });
  }
  keyWnd.Reset();
  ShowIdle();
}

LRESULT CPairingWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case Controller::UM_REMOTE_LOGIN_BEGIN:
    case Controller::UM_REMOTE_DISCONNECTED:
      connected = false;
      phoneName.clear();
      ShowIdle();
      return 0;
    case Controller::UM_REMOTE_CONNECTED:
      // A session that ended before this came is followed by its disconnection.
      OnConnected();
      return 0;
    case WM_TIMER:
      if (wParam == kNameTimer) {
        RefreshComputerName();
        return 0;
      }
      if (wParam == kNoticeTimer) {
        RefreshNotice();
        return 0;
      }
      break;
    case UM_PAIRING_GUARD:
      RefreshNotice();
      return 0;
    case UM_PAIRING_KEY:
      OnKeyAnswer();
      return 0;
    case UM_PAIRING_RELAY:
      RefreshComputerName();
      relayOnline = wParam != 0;
      if (connected) return 0;  // a phone on the local network keeps its state
      if (!relayOnline) {
        if (current != State::relayPending) ShowState(State::relayPending);
      } else if (current == State::relayPending) {
        ShowState(State::intro);
      }
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
          case kRequestKeyId:
          case kRetryId:
            RequestKey();
            return 0;
          case kCancelKeyId:
            CancelKey();
            return 0;
          case kDisconnectId:
            if (controller) controller->SendDisconnect();
            return 0;
          case kResumePairingId:
            if (controller) controller->ResumePairing();  // the notice follows by UM_PAIRING_GUARD
            return 0;
          default:
            break;
        }
      }
      break;
    default:
      break;
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

std::unique_ptr<View::IVuzEruridWnd> CreatePairingPage(HWND host, const PageContext& context) {
  auto page = std::make_unique<CPairingWnd>(context.controller);
  if (!page->Create(host)) return nullptr;
  return page;
}

}  // namespace VuzErurid::App
