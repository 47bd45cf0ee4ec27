#include "ui/key_wnd_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include "base/text.h"
#include "ui/palette.h"
#include "ui/skin_image.h"

namespace VuzErurid::View {
namespace {

constexpr int kTileWidth = 90;
constexpr int kTileImageHeight = 94;
constexpr int kBarTop = 104;
constexpr int kTilePitch = 100;

void FillColour(HDC dc, const RECT& area, ColorRef colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &area, brush);
  ::DeleteObject(brush);
}

}  // namespace

int KeyTileImageId(char c) {
  if (c >= '0' && c <= '9') return 213 + (c - '0');
  if (c == '*') return 223;
  return 224;
}

// ---- CKeyTileWnd ----

CKeyTileWnd::~CKeyTileWnd() { Destroy(); }

bool CKeyTileWnd::Create(HWND parent, int index) {
  if (!RegisterWindowClass(kViewWindowClass)) return false;
  return CWindow::Create(kViewWindowClass, L"", WS_CHILD, 0, kTilePitch * index, 0, kTileWidth, CKeyWnd::kHeight,
                         parent);
}

void CKeyTileWnd::SetCharacter(const std::string& text) {
  if (!hwnd) return;
  shown = text.empty() ? 0 : text[0];
  ::SetWindowTextW(hwnd, ToWide(text.substr(0, 1)).c_str());
  ::ShowWindow(hwnd, shown ? SW_SHOWNA : SW_HIDE);
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CKeyTileWnd::DrawWnd(HDC back, const RECT& client) {
  FillColour(back, client, UiPalette::background);
  if (!shown) return true;
  if (Gdiplus::Bitmap* picture = LoadSkinImage(KeyTileImageId(shown))) {
    Gdiplus::Graphics graphics(back);
    graphics.DrawImage(picture, 0, 0, kTileWidth, kTileImageHeight);
  }
  const RECT bar{0, kBarTop, kTileWidth, CKeyWnd::kHeight};
  FillColour(back, bar, UiPalette::accent);
  return true;
}

// ---- CKeyWnd ----

CKeyWnd::~CKeyWnd() { Destroy(); }

bool CKeyWnd::Create(HWND parent, int x, int y) {
  if (!CreateChild(parent, key, true)) return false;
  ::SetWindowPos(hwnd, nullptr, x, y, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  SetKey(key);
  return true;
}

void CKeyWnd::Move(int x, int y) {
  if (hwnd) ::SetWindowPos(hwnd, nullptr, x, y, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CKeyWnd::SetKey(const std::string& text) {
  key = text;
  if (!hwnd) return;
  ::SetWindowTextW(hwnd, ToWide(key).c_str());
  for (int i = 0; i < kTiles; ++i) {
    tiles[i].SetCharacter(i < static_cast<int>(key.size()) ? key.substr(i, 1) : std::string());
  }
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CKeyWnd::OnCreateContents() {
  for (int i = 0; i < kTiles; ++i) tiles[i].Create(hwnd, i);
}

void CKeyWnd::OnDestroyContents() {
  for (auto& tile : tiles) tile.Destroy();
}

bool CKeyWnd::DrawWnd(HDC back, const RECT& client) {
  FillColour(back, client, UiPalette::background);
  return true;
}

}  // namespace VuzErurid::View
