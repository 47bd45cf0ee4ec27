/*
 * Lays out and paints the key row: CKeyWnd keeps the key text and, once its window exists, gives
 * each of its four CKeyTileWnd children one character of it. Each tile places itself from its
 * index at the row's scale and paints its skin picture with an accent bar below it. Move must be
 * called again when the scale changes, because it is what re-places the tiles.
 */
#include "ui/key_wnd_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include "base/text.h"
#include "ui/paint_win.h"
#include "ui/palette.h"
#include "ui/skin_image.h"

namespace VuzErurid::View {
namespace {

constexpr int kTileWidth = 90;
constexpr int kTileImageHeight = 94;
constexpr int kBarTop = 104;
constexpr int kTilePitch = 100;

}  // namespace

int KeyTileImageId(char c) {
  // '0' to '9' map in order onto 213 to 222; for example, '7' gives 213 + 7 = 220.
  if (c >= '0' && c <= '9') return 213 + (c - '0');
  if (c == '*') return 223;
  return 224;
}

// ---- CKeyTileWnd ----

CKeyTileWnd::~CKeyTileWnd() { Destroy(); }

bool CKeyTileWnd::Create(HWND parent, int index) {
  if (!RegisterWindowClass(kViewWindowClass)) return false;
  this->index = index;
  if (!CWindow::Create(kViewWindowClass, L"", WS_CHILD, 0, 0, 0, 0, 0, parent)) return false;
  Place();
  return true;
}

void CKeyTileWnd::Place() {
  if (!hwnd) return;
  const UiScale scale = Scale();
  // The width is the scaled right edge minus the scaled left edge, so that rounding never opens or
  // closes the gaps between tiles. For example, at 100 % tile 2 starts at 200 with width 290 - 200
  // = 90.
  const int left = scale.Px(kTilePitch * index);
  ::SetWindowPos(hwnd, nullptr, left, 0, scale.Px(kTilePitch * index + kTileWidth) - left, scale.Px(CKeyWnd::kHeight),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CKeyTileWnd::SetCharacter(const std::string& text) {
  if (!hwnd) return;
  // Only the first character counts; an empty text sets shown to 0, which hides the tile and makes
  // DrawWnd paint only the background.
  shown = text.empty() ? 0 : text[0];
  ::SetWindowTextW(hwnd, ToWide(text.substr(0, 1)).c_str());
  ::ShowWindow(hwnd, shown ? SW_SHOWNA : SW_HIDE);
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CKeyTileWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  if (!shown) return true;
  const UiScale scale = Scale();
  if (Gdiplus::Bitmap* picture = LoadSkinImage(KeyTileImageId(shown), scale)) {
    Gdiplus::Graphics graphics(back);
    graphics.DrawImage(picture, 0, 0, scale.Px(kTileWidth), scale.Px(kTileImageHeight));
  }
  // The bar starts at 104, which leaves background between the picture's bottom at 94 and the bar.
  // The bar is drawn even when no picture loads.
  const RECT bar{0, scale.Px(kBarTop), client.right, client.bottom};
  FillArea(back, bar, UiPalette::accent);
  return true;
}

// ---- CKeyWnd ----

CKeyWnd::~CKeyWnd() { Destroy(); }

bool CKeyWnd::Create(HWND parent, int x, int y) {
  if (!CreateChild(parent, key, true)) return false;
  Move(x, y);
  // Pushes the stored key, "****" unless SetKey came earlier, into the tiles now that the row's
  // window exists.
  SetKey(key);
  return true;
}

void CKeyWnd::Move(int x, int y) {
  if (!hwnd) return;
  const PixelSize size = Size();
  ::SetWindowPos(hwnd, nullptr, x, y, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
  // Tile positions depend on the scale, so every resize re-places them.
  for (auto& tile : tiles) tile.Place();
}

PixelSize CKeyWnd::Size() const { return Scale().Px(PixelSize{kWidth, kHeight}); }

void CKeyWnd::SetKey(const std::string& text) {
  key = text;
  // The text is kept even without a window, so a later Create shows it.
  if (!hwnd) return;
  ::SetWindowTextW(hwnd, ToWide(key).c_str());
  for (int i = 0; i < kTiles; ++i) {
    // For example, "12" puts '1' and '2' on tiles 0 and 1 and hides tiles 2 and 3.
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
  FillArea(back, client, UiPalette::background);
  return true;
}

}  // namespace VuzErurid::View
