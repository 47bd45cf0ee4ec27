/*
 * Draws the draggable caption strip and manages its optional close and minimise buttons. Create
 * makes the child window and sizes it. OnCreateContents makes the buttons that the flags ask for,
 * and BuildButtons gives them pictures at the window's scale. Layout stretches the strip across
 * the parent's client area and right-aligns the buttons. ReloadScale repeats the pictures and the
 * layout when the scale changes. OnMessage turns a press on the strip into a window move and turns
 * button clicks into closing or minimising the parent.
 */
#include "ui/caption_bar_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include "ui/paint_win.h"
#include "ui/palette.h"
#include "ui/skin_image.h"
#include "ui/ui_bitmaps.h"

namespace VuzErurid::View {
namespace {

constexpr int kLogoId = 209;
constexpr int kButtonGap = 5;

}  // namespace

CCaptionBarWnd::~CCaptionBarWnd() { Destroy(); }

bool CCaptionBarWnd::Create(HWND parent) {
  // A false result from CreateChild leaves no window, so Layout is skipped.
  if (!CreateChild(parent, "VuzEruridCaptionBarWnd", true)) return false;
  Layout();
  return true;
}

void CCaptionBarWnd::OnCreateContents() {
  // minimise first: the Tab order is the reading order
  if (flags & kMinimiseButton) minimise.Create(hwnd, kMinimiseId, "_", 0, 0, 20, 20);
  if (flags & kCloseButton) close.Create(hwnd, kCloseId, "X", 0, 0, 20, 20);
  BuildButtons();
  Layout();
}

// Only buttons whose windows exist get pictures, so a bar made without a flag skips that button.
// This is rerun on each scale change so the bitmaps match the new scale.
void CCaptionBarWnd::BuildButtons() {
  const UiScale scale = Scale();
  if (close.Handle()) {
    close.SetSkin(SkinImageBitmap(161, scale), SkinImageBitmap(163, scale), SkinImageBitmap(162, scale), nullptr);
  }
  if (minimise.Handle()) {
    minimise.SetSkin(SkinImageBitmap(185, scale), SkinImageBitmap(187, scale), SkinImageBitmap(186, scale), nullptr);
  }
}

void CCaptionBarWnd::ReloadScale() {
  BuildButtons();
  Layout();
  if (hwnd) ::InvalidateRect(hwnd, nullptr, FALSE);
}

// Worked example at 100 % with a 400-pixel parent and 20x20 buttons: the strip is 400x30 and the
// margin is (30-20)/2 = 5. Close then goes to x = 400-5-20 = 375, and minimise to 375-5-20 = 350.
void CCaptionBarWnd::Layout() {
  if (!hwnd) return;
  HWND parent = ::GetParent(hwnd);
  RECT area{};
  // Without a parent the area stays zeroed, so the strip is given width 0.
  if (parent) ::GetClientRect(parent, &area);
  const int width = area.right - area.left;
  const UiScale scale = Scale();
  const int height = scale.Px(kHeight);
  ::SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  int right = width;  // the left edge of what is placed so far
  if (HWND button = close.Handle()) {
    const SIZE size = WindowSize(button);
    const int margin = (height - size.cy) / 2;
    right = width - margin - size.cx;
    ::SetWindowPos(button, nullptr, right, margin, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (HWND button = minimise.Handle()) {
    const SIZE size = WindowSize(button);
    const int margin = (height - size.cy) / 2;
    // When there is no close button, minimise takes the rightmost slot with the same vertical
    // margin used on the right.
    const int x = close.Handle() ? right - scale.Px(kButtonGap) - size.cx : width - margin - size.cx;
    ::SetWindowPos(button, nullptr, x, margin, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CCaptionBarWnd::OnDestroyContents() {
  close.Destroy();
  minimise.Destroy();
}

bool CCaptionBarWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::caption);
  if (Gdiplus::Bitmap* logo = LoadSkinImage(kLogoId, Scale())) {
    const int width = static_cast<int>(logo->GetWidth());
    const int height = static_cast<int>(logo->GetHeight());
    const int clientHeight = client.bottom - client.top;
    Gdiplus::Graphics graphics(back);
    // The logo's left inset equals its top inset, so it sits in a square margin. With a 30-pixel
    // client and a 20-pixel logo it is drawn at (5, 5).
    graphics.DrawImage(logo, static_cast<int>(client.left) + (clientHeight - height) / 2,
                       static_cast<int>(client.top) + (clientHeight - height) / 2, width, height);
  }
  return true;
}

LRESULT CCaptionBarWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      // Releasing capture and sending a caption-area button press to the root window makes the
      // system run its own move loop, so dragging the strip drags the whole window.
      if (HWND top = ::GetAncestor(hwnd, GA_ROOT)) {
        ::ReleaseCapture();
        ::SendMessageW(top, WM_NCLBUTTONDOWN, HTCAPTION, 0);
      }
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCloseId) {
        ::PostMessageW(::GetParent(hwnd), WM_CLOSE, 0, 0);
        return 0;
      }
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kMinimiseId) {
        ::ShowWindow(::GetParent(hwnd), SW_MINIMIZE);
        return 0;
      }
      break;
    default: break;
  }
  // Everything not handled above, including other WM_COMMAND notifications, goes to the base
  // window.
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::View
