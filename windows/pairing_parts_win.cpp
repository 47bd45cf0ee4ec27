/*
 * Measures and draws skin pictures and bitmaps, builds the three faces of a skinned text button,
 * shows or hides children and forwards button clicks to a parent, all as free functions with no
 * shared state. Pictures come from LoadSkinImage at the caller's scale; bitmaps are measured with
 * GetObjectW before they are copied.
 */
#include "windows/pairing_parts_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include "ui/gdi_scoped_win.h"
#include "ui/skin_image.h"

namespace VuzErurid::App::PairingParts {

using namespace View;

namespace {

// Padding on each side of a button's label, in pixels at 100 %, scaled by the button's own scale
// in SkinTextButton.
constexpr int kButtonMargin = 5;

}  // namespace

void DrawPicture(HDC dc, int id, int x, int y, const UiScale& scale) {
  Gdiplus::Bitmap* picture = LoadSkinImage(id, scale);
  if (!picture) return;
  Gdiplus::Graphics graphics(dc);
  graphics.DrawImage(picture, x, y, static_cast<int>(picture->GetWidth()), static_cast<int>(picture->GetHeight()));
}

SIZE PictureSize(int id, const UiScale& scale) {
  Gdiplus::Bitmap* picture = LoadSkinImage(id, scale);
  // The fallback is scaled, so the layout keeps room for a picture even when the image cannot be
  // loaded.
  if (!picture) return {scale.Px(400), scale.Px(140)};
  return {static_cast<LONG>(picture->GetWidth()), static_cast<LONG>(picture->GetHeight())};
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  // A null bitmap, or one GetObjectW cannot read, measures 0 x 0, and Blit then draws nothing.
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

void SkinTextButton(CxSkinButton& button, const ButtonStyle& style, UiFont font, const std::string& label,
                    PixelSize& size, bool autoWidth) {
  const ColorRef backgrounds[3] = {style.normal, style.pressed, style.hover};
  const int margin = button.Scale().Px(kButtonMargin);
  HBITMAP faces[3] = {};
  // Each face starts from the requested size, and only the normal face's resulting size is written
  // back. With autoWidth, a request of 160 for a label that needs 190 returns 190 to the caller.
  for (int i = 0; i < 3; ++i) {
    PixelSize face = size;
    faces[i] = MakeButtonBitmap(backgrounds[i], style.text, font, label, face, autoWidth, margin);
    if (i == 0) size = face;
  }
  button.SetSkin(faces[0], faces[1], faces[2], nullptr);
}

bool IsShown(HWND window) { return window && (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

void ShowChild(HWND window, bool show) {
  // SW_SHOWNA shows the child without activating it, so focus stays where it was.
  if (window) ::ShowWindow(window, show ? SW_SHOWNA : SW_HIDE);
}

bool PassCommandUp(HWND window, WPARAM wParam, LPARAM lParam, std::initializer_list<int> ids) {
  // Only clicks are passed up; any other notification falls through to the caller's own handling.
  if (HIWORD(wParam) != BN_CLICKED) return false;
  for (int id : ids) {
    if (LOWORD(wParam) == id) {
      ::SendMessageW(::GetParent(window), WM_COMMAND, wParam, lParam);
      return true;
    }
  }
  return false;
}

}  // namespace VuzErurid::App::PairingParts
