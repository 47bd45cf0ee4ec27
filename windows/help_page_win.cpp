/*
 * Builds the help page as a row of three tiles: usage, tutorial and home page. Each tile is a skin
 * button whose three faces are bitmaps painted here. BuildTiles hides a web tile when the current
 * language has no address for it, centres the remaining tiles and clips each one to rounded
 * corners. A click opens the language's address or calls the showTutorial callback, and ReloadText
 * repaints the faces for a new language.
 */
#include "windows/help_page_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <vector>

#include "windows/info_windows_rules.h"
#include "windows/info_windows_shared_win.h"
#include "base/text.h"
#include "ui/gdi_scoped_win.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/skin_image.h"
#include "ui/skin_pictures.h"

namespace VuzErurid::App {

using namespace View;

namespace {

// One tile: its button id, its normal and pressed icons, and the string ids of its title and
// description.
struct Tile {
  int id;
  int icon;
  int iconDown;
  int title;
  int note;
};
// The order matters: index i also selects tiles[i], kTileLefts[i] and shown[i] in BuildTiles.
constexpr Tile kTiles[3] = {
    {CHelpWnd::kUsageId, IDP_SKIN_TILE_USAGE_NORMAL, IDP_SKIN_TILE_USAGE_DOWN, IDS_HELP_USAGE, IDS_HELP_USAGE_NOTE},
    {CHelpWnd::kTutorialId, IDP_SKIN_TILE_TUTORIAL_NORMAL, IDP_SKIN_TILE_TUTORIAL_DOWN, IDS_HELP_TUTORIAL,
     IDS_HELP_TUTORIAL_NOTE},
    {CHelpWnd::kHomePageId, IDP_SKIN_TILE_HOME_NORMAL, IDP_SKIN_TILE_HOME_DOWN, IDS_HELP_HOME, IDS_HELP_HOME_NOTE},
};

constexpr ColorRef kTileBackground = MakeRgb(250, 250, 250);
constexpr ColorRef kTitleColour = MakeRgb(51, 51, 51);
constexpr ColorRef kNoteColour = MakeRgb(153, 153, 153);
constexpr int kIconTop = 76;
constexpr int kTitleTop = 160;
constexpr int kNoteGap = 12;
constexpr int kNoteMargin = 16;
constexpr int kFooterBottomMargin = 44;

// One face of a tile, drawn into the bitmap (selected in the DC for the while): the background, the icon
// centred near the top, the title, the description wrapped and centred below it, and the footer mark near
// the bottom.
void DrawTileFace(HDC dc, HBITMAP bitmap, int width, int height, int icon, int footer, const std::string& title,
                  const std::string& note, const UiScale& scale) {
  // The selection is undone at the end of scope, so the bitmap is free to be used as a button face
  // afterwards.
  const GdiSelection selected(dc, bitmap);
  const RECT all{0, 0, width, height};
  FillArea(dc, all, kTileBackground);

  const SIZE iconSize = SkinPictureSize(icon, scale);
  DrawSkinPicture(dc, icon, (width - iconSize.cx) / 2, scale.Px(kIconTop), scale);

  const UiFont titleFont = PointFont(15, false, scale);
  // An empty title is measured as "Ag", so the title keeps a one-line height.
  const int titleHeight = TextSize(dc, titleFont, title.empty() ? "Ag" : title).cy;
  const int titleTop = scale.Px(kTitleTop);
  const int titleMargin = scale.Px(4);
  DrawTextIn(dc, titleFont, kTitleColour, title,
             RECT{titleMargin, titleTop, width - titleMargin, titleTop + titleHeight},
             DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);

  const int noteGap = scale.Px(kNoteGap);
  const int noteTop = titleTop + titleHeight + noteGap;
  const SIZE footerSize = SkinPictureSize(footer, scale);
  // The footer mark sits above the bottom margin, and the description wraps in the space between
  // the title and that mark, less one gap.
  const int footerTop = height - scale.Px(kFooterBottomMargin) - footerSize.cy;
  const int noteMargin = scale.Px(kNoteMargin);
  DrawTextIn(dc, PointFont(12, false, scale), kNoteColour, note,
             RECT{noteMargin, noteTop, width - noteMargin, footerTop - noteGap}, DT_CENTER | DT_WORDBREAK);

  DrawSkinPicture(dc, footer, (width - footerSize.cx) / 2, footerTop, scale);
  ::GdiFlush();
}

// One face of a tile as a bitmap of the tile's size.
HBITMAP MakeTileFace(int icon, int footer, const std::string& title, const std::string& note, const UiScale& scale) {
  const int width = scale.Px(CHelpWnd::kTileWidth);
  const int height = scale.Px(CHelpWnd::kTileHeight);
  const MemoryDc dc;
  if (!dc) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The ScopedBitmap frees the bitmap on a failed path; Release hands it to the caller.
  ScopedBitmap bitmap(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // A face that cannot be made is null.
  if (!bitmap) return nullptr;
  DrawTileFace(dc, bitmap, width, height, icon, footer, title, note, scale);
  return bitmap.Release();
}

}  // namespace

CHelpWnd::CHelpWnd(const PageContext& context) : showTutorial(context.showTutorial) {}

CHelpWnd::~CHelpWnd() { Destroy(); }

bool CHelpWnd::Create(HWND host) { return CreateChild(host, kHelpPageName, false); }

void CHelpWnd::OnCreateContents() {
  // Tiles are created once, at their initial positions; BuildTiles then places and sizes them.
  for (int i = 0; i < 3; ++i) {
    if (!tiles[i].Handle()) {
      tiles[i].Create(hwnd, kTiles[i].id, LoadLangString(kTiles[i].title), kTileLefts[i], kTileTop, kTileWidth,
                      kTileHeight);
    }
  }
  BuildTiles();
}

void CHelpWnd::BuildTiles() {
  const UiScale scale = Scale();
  // A web tile is shown only with an address to open in the current language; the others close up.
  const bool shown[3] = {HasLanguageAddress(IDS_URL_USAGE), true, HasLanguageAddress(IDS_URL_HOME)};
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = scale.Px(kTileWidth);
  const int height = scale.Px(kTileHeight);
  std::vector<int> widths;
  // A hidden tile counts with width 0; e.g. with no usage address the widths are {0, w, w}.
  for (const bool s : shown) widths.push_back(s ? width : 0);
  const std::vector<int> lefts =
      CentredRowLefts(client.right > 0 ? client.right : scale.Px(kPageWidth), widths, scale.Px(kTileGap));
  for (int i = 0; i < 3; ++i) {
    CxSkinButton& tile = tiles[i];
    if (!tile.Handle()) continue;
    if (!shown[i]) {
      ::ShowWindow(tile.Handle(), SW_HIDE);
      continue;
    }
    const std::string title = LoadLangString(kTiles[i].title);
    const std::string note = LoadLangString(kTiles[i].note);
    tile.SetText(title);
    // Three faces: normal, pressed (down icon and down footer) and hover (normal icon with the
    // over footer), rebuilt on each call in the current language and scale.
    tile.SetSkin(MakeTileFace(kTiles[i].icon, IDP_SKIN_TILE_FOOTER_NORMAL, title, note, scale),
                 MakeTileFace(kTiles[i].iconDown, IDP_SKIN_TILE_FOOTER_DOWN, title, note, scale),
                 MakeTileFace(kTiles[i].icon, IDP_SKIN_TILE_FOOTER_OVER, title, note, scale), nullptr);
    ::SetWindowPos(tile.Handle(), nullptr, lefts[i], scale.Px(kTileTop), width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // the rounded corners: the region belongs to the window from here on
    const int corner = 2 * scale.Px(kCornerRadius);
    // The region is one pixel larger because CreateRoundRectRgn leaves out the right and bottom
    // edges; the corner arguments are ellipse sizes, hence twice the radius.
    SetWindowRegion(tile.Handle(), ScopedRegion(::CreateRoundRectRgn(0, 0, width + 1, height + 1, corner, corner)));
  }
}

void CHelpWnd::OnDestroyContents() {
  for (auto& tile : tiles) tile.Destroy();
}

void CHelpWnd::ReloadText() {
  // Before creation there are no tiles to rebuild.
  if (!hwnd) return;
  BuildTiles();
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CHelpWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  return true;
}

LRESULT CHelpWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kUsageId: OpenLanguageAddress(IDS_URL_USAGE); return 0;
      case kTutorialId:
        // A page without a tutorial callback ignores the click.
        if (showTutorial) showTutorial();
        return 0;
      case kHomePageId: OpenLanguageAddress(IDS_URL_HOME); return 0;
      default: break;
    }
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

std::unique_ptr<IVuzEruridWnd> CreateHelpPage(HWND host, const PageContext& context) {
  auto page = std::make_unique<CHelpWnd>(context);
  // A page whose window cannot be created is freed, and the caller gets null.
  if (!page->Create(host)) return nullptr;
  return page;
}

}  // namespace VuzErurid::App
