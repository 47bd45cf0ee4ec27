/*
 * Draws the status strip along the bottom of the main window and keeps its phone state in step
 * with an IStatusSource. OnCreateContents loads the texts, publishes the window in the atomic
 * target, registers with the source and reads the current state, and OnDestroyContents undoes
 * this. A change reported through OnPhoneConnected, from any thread, only posts a message to
 * target, and OnMessage then updates the state and window text on the window's own thread. DrawWnd
 * measures the icon, label, name mark and value, places them with LayoutStatusStrip, draws the
 * pictures through GDI+ and the texts through GDI.
 */
#include "ui/status_bar_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include "base/text.h"
#include "ui/gdi_scoped_win.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/main_window_layout.h"
#include "ui/paint_win.h"
#include "ui/palette.h"
#include "ui/skin_image.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::View {
namespace {

constexpr int kNotConnectedIcon = 198;
constexpr int kConnectedIcon = 199;
constexpr int kNameMark = 202;
constexpr int kFontPoints = 13;

// A missing image counts as 0 x 0, so the layout can still place everything else.
PixelSize ImageSize(Gdiplus::Bitmap* image) {
  if (!image) return {};
  return {static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight())};
}

PixelSize TextSize(HDC dc, const std::wstring& text) {
  // The 10000 x 10000 box only bounds the measurement, since DT_CALCRECT shrinks it to the text's
  // extent without drawing.
  RECT r{0, 0, 10000, 10000};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
  return {r.right - r.left, r.bottom - r.top};
}

void DrawImage(Gdiplus::Graphics& graphics, Gdiplus::Bitmap* image, const PixelRect& at) {
  // Draws nothing for a missing image or an empty slot, and otherwise stretches the whole image
  // into the slot.
  if (!image || at.Width() <= 0) return;
  graphics.DrawImage(image, Gdiplus::Rect(at.left, at.top, at.Width(), at.Height()), 0, 0,
                     static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()), Gdiplus::UnitPixel);
}

}  // namespace

CStatusBarWnd::~CStatusBarWnd() { Destroy(); }

bool CStatusBarWnd::Create(HWND parent) {
  if (!CreateChild(parent, "VuzEruridStatusBarWnd", true)) return false;
  // Placed at once so the strip sits at the bottom before its first paint.
  Layout();
  return true;
}

void CStatusBarWnd::Layout() {
  if (!hwnd) return;
  RECT area{};
  ::GetClientRect(::GetParent(hwnd), &area);
  // For example, a parent client area of 800 x 600 at 100 % puts the strip at y 560, 800 wide and
  // 40 high.
  const int height = Scale().Px(kHeight);
  ::SetWindowPos(hwnd, nullptr, 0, area.bottom - height, area.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CStatusBarWnd::OnCreateContents() {
  label = LoadLangString(IDS_STATUS_PHONE) + " :";
  notConnected = LoadLangString(IDS_STATUS_NOT_CONNECTED);
  // target is set before registering, so a notification arriving right after registration already
  // has a window to post to.
  target = hwnd;
  if (source) {
    source->RegisterStrip(this);
    // registered makes OnDestroyContents unregister only what was registered.
    registered = true;
    // A phone that logged in before the strip existed.
    SetConnected(source->PhoneConnected());
  }
  UpdateText();
}

void CStatusBarWnd::OnDestroyContents() {
  // No notification reaches this window any more.
  target = nullptr;
  // target is cleared before unregistering, so a notification racing the teardown finds a null
  // target and posts nothing.
  if (source && registered) source->UnregisterStrip(this);
  registered = false;
}

// Only the language strings are reloaded, and the phone name is kept.
void CStatusBarWnd::ReloadText() {
  label = LoadLangString(IDS_STATUS_PHONE) + " :";
  notConnected = LoadLangString(IDS_STATUS_NOT_CONNECTED);
  UpdateText();
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CStatusBarWnd::ReloadScale() {
  Layout();
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CStatusBarWnd::OnPhoneConnected(bool connected) {
  const unsigned message = connected ? UM_STRIP_PHONE_CONNECTED : UM_STRIP_PHONE_DISCONNECTED;
  // Reads target atomically on the calling thread and drops the change when there is no window.
  // Posting instead of sending means the caller never waits for the interface thread.
  if (HWND window = target.load()) ::PostMessageW(window, message, 0, 0);
}

void CStatusBarWnd::SetConnected(bool on) {
  connected = on;
  // The name is asked of the source on every connect, and an empty name shows kUnknownName.
  name.clear();
  if (on) {
    name = source ? source->PhoneName() : std::string();
    if (name.empty()) name = kUnknownName;
  }
}

void CStatusBarWnd::UpdateText() { SetText(label + " " + (connected ? name : notConnected)); }

bool CStatusBarWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::statusBackground);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  const UiScale scale = Scale();
  const GdiSelection font(back, GetUiFont(scale.FontPixels(kFontPoints), false));
  ::SetBkMode(back, TRANSPARENT);
  ::SetTextColor(back, UiPalette::statusText);

  Gdiplus::Bitmap* icon = LoadSkinImage(connected ? kConnectedIcon : kNotConnectedIcon, scale);
  // The name mark is loaded and drawn only while connected.
  Gdiplus::Bitmap* mark = connected ? LoadSkinImage(kNameMark, scale) : nullptr;
  const std::wstring labelText = ToWide(label);
  const std::wstring valueText = ToWide(connected ? name : notConnected);
  const StatusStripLayout layout = LayoutStatusStrip(width, height, ImageSize(icon), TextSize(back, labelText),
                                                     ImageSize(mark), TextSize(back, valueText), connected, scale);
  {
    // The Graphics object lives only in this block, so its drawing on back is finished before the
    // GDI text calls below use the same DC.
    Gdiplus::Graphics graphics(back);
    DrawImage(graphics, icon, layout.icon);
    if (connected) DrawImage(graphics, mark, layout.mark);
  }
  RECT labelRect{layout.label.left, layout.label.top, layout.label.right, layout.label.bottom};
  ::DrawTextW(back, labelText.c_str(), static_cast<int>(labelText.size()), &labelRect,
              DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
  // The value text may run to 8 scaled pixels short of the right edge and is cut with an ellipsis.
  // When that edge is not right of value.left, the layout's own right is used. For example, a
  // width of 800 at 100 % ends the value box at 792.
  const int valueRight = width - scale.Px(8);
  RECT valueRect{layout.value.left, layout.value.top, valueRight > layout.value.left ? valueRight : layout.value.right,
                 layout.value.bottom};
  ::DrawTextW(back, valueText.c_str(), static_cast<int>(valueText.size()), &valueRect,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
  return true;
}

LRESULT CStatusBarWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Posted by OnPhoneConnected, so the state fields are only changed here on the window's
    // thread.
    case UM_STRIP_PHONE_CONNECTED:
      SetConnected(true);
      UpdateText();
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case UM_STRIP_PHONE_DISCONNECTED:
      SetConnected(false);
      UpdateText();
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    default: return IVuzEruridWnd::OnMessage(message, wParam, lParam);
  }
}

}  // namespace VuzErurid::View
