/*
 * Draws the strip that points users at the phone app and opens the store pages. Create makes the
 * child and lays it out at once, and OnCreateContents loads the strip's text and makes both store
 * buttons, skinned from image sets. Layout sizes the strip to the parent's width and shows only
 * the store buttons whose address in the language library is a web address. It also ends the text
 * area before the leftmost shown button, and DrawWnd paints the icon and one line of text into the
 * rectangles Layout left. ReloadText and ReloadScale reload the text or the skins and lay out
 * again.
 */
#include "windows/promotion_bar_win.h"

#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <vector>

#include "windows/info_windows_rules.h"
#include "base/text.h"
#include "ui/gdi_scoped_win.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/paint_win.h"
#include "ui/palette.h"
#include "ui/skin_image.h"
#include "ui/ui_bitmaps.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"

namespace VuzErurid::App {
namespace {

using namespace View;

constexpr int kIconId = 273;
constexpr int kIconSize = 20;
constexpr int kMargin = 16;
constexpr int kTextGap = 8;
constexpr int kButtonWidth = 104;
constexpr int kButtonHeight = 32;
constexpr int kButtonGap = 4;
// normal, down, over
constexpr int kAppStoreImages[3] = {269, 267, 268};
constexpr int kGooglePlayImages[3] = {272, 270, 271};

// The strip's text font: 12 pixels at 100 %, scaled through FontPixels.
UiFont TextFont(const UiScale& scale) { return GetUiFont(scale.FontPixels(12), false); }

void SkinButton(CxSkinButton& button, const int (&images)[3]) {
  const UiScale scale = button.Scale();
  // The skin order is normal, pressed, hover, the same as in the image tables above, with every
  // image taken at the button's own scale.
  button.SetSkin(SkinImageBitmap(images[0], scale), SkinImageBitmap(images[1], scale),
                 SkinImageBitmap(images[2], scale), nullptr);
}

}  // namespace

bool OpenWebAddress(const std::string& address) {
  // An address that fails IsWebAddress, an empty one included, opens nothing and returns false.
  if (!IsWebAddress(address)) return false;  // http and https only, as every other window
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", ToWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; anything lower is an error code.
  return result > 32;
}

CMobilePromotionBarWnd::~CMobilePromotionBarWnd() { Destroy(); }

bool CMobilePromotionBarWnd::Create(HWND parent) {
  if (!CreateChild(parent, kName, true)) return false;
  Layout();
  return true;
}

void CMobilePromotionBarWnd::OnCreateContents() {
  text = LoadLangString(IDS_PROMOTION_STRIP);
  googlePlay.Create(hwnd, kGooglePlayId, "GooglePlay", 0, 0, kButtonWidth, kButtonHeight);
  SkinButton(googlePlay, kGooglePlayImages);
  appStore.Create(hwnd, kAppStoreId, "AppStore", 0, 0, kButtonWidth, kButtonHeight);
  SkinButton(appStore, kAppStoreImages);
}

void CMobilePromotionBarWnd::OnDestroyContents() {
  googlePlay.Destroy();
  appStore.Destroy();
}

void CMobilePromotionBarWnd::Layout() {
  if (!hwnd) return;
  HWND parent = ::GetParent(hwnd);
  RECT area{};
  ::GetClientRect(parent, &area);
  const int width = area.right - area.left;
  const UiScale scale = Scale();
  // The strip's height is kHeight at the current scale; its width always follows the parent's
  // client area.
  const int height = scale.Px(kHeight);
  ::SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  // The store buttons against the right edge; one without an address in this language is hidden and the
  // text takes its room.
  const int buttonWidth = scale.Px(kButtonWidth);
  const int buttonTop = (height - scale.Px(kButtonHeight)) / 2;
  const int margin = scale.Px(kMargin);
  const int textGap = scale.Px(kTextGap);
  CxSkinButton* buttons[2] = {&googlePlay, &appStore};
  // A store whose language address is not a web address gets width 0, so RightAlignedRowLefts
  // leaves it no room, and the loop below hides its button.
  const bool shown[2] = {IsWebAddress(LoadLangString(IDS_URL_ANDROID_STORE)),
                         IsWebAddress(LoadLangString(IDS_URL_IOS_STORE))};
  const std::vector<int> lefts = RightAlignedRowLefts(
      width, margin, {shown[0] ? buttonWidth : 0, shown[1] ? buttonWidth : 0}, scale.Px(kButtonGap));
  // The text ends at the right margin unless a shown button starts earlier; for example, a button
  // with left 372 and the 8-pixel gap at 100 % stop it at 364.
  int textRight = width - margin;
  for (int i = 0; i < 2; ++i) {
    // A button without a window is skipped and never moves the text's end.
    if (!buttons[i]->Handle()) continue;
    if (shown[i]) {
      ::SetWindowPos(buttons[i]->Handle(), nullptr, lefts[i], buttonTop, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
      if (lefts[i] - textGap < textRight) textRight = lefts[i] - textGap;
    } else {
      ::ShowWindow(buttons[i]->Handle(), SW_HIDE);
    }
  }

  const int iconSize = scale.Px(kIconSize);
  const int iconTop = (height - iconSize) / 2;
  iconRect = {margin, iconTop, margin + iconSize, iconTop + iconSize};
  // The text runs from just after the icon to textRight and spans the whole height of the strip,
  // so DT_VCENTER centres it vertically.
  textRect = {iconRect.right + textGap, 0, textRight, height};
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CMobilePromotionBarWnd::ReloadText() {
  text = LoadLangString(IDS_PROMOTION_STRIP);
  Layout();
}

void CMobilePromotionBarWnd::ReloadScale() {
  // The buttons are re-skinned for the new scale before the text and layout are redone.
  SkinButton(googlePlay, kGooglePlayImages);
  SkinButton(appStore, kAppStoreImages);
  ReloadText();
}

bool CMobilePromotionBarWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::promotionBackground);
  const UiScale scale = Scale();
  if (Gdiplus::Bitmap* icon = LoadSkinImage(kIconId, scale)) {
    Gdiplus::Graphics graphics(back);
    graphics.DrawImage(icon, static_cast<int>(iconRect.left), static_cast<int>(iconRect.top),
                       static_cast<int>(iconRect.right - iconRect.left),
                       static_cast<int>(iconRect.bottom - iconRect.top));
  }
  const GdiSelection selected(back, TextFont(scale));
  ::SetBkMode(back, TRANSPARENT);
  ::SetTextColor(back, UiPalette::secondaryText);
  const std::wstring wide = ToWide(text);
  // DrawTextW takes a writable rectangle, so it gets a copy and textRect is left as Layout set it.
  RECT area = textRect;
  ::DrawTextW(back, wide.c_str(), static_cast<int>(wide.size()), &area,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
  return true;
}

LRESULT CMobilePromotionBarWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == kGooglePlayId) {
      // The address is read again at each click, so it follows the current language; an empty one
      // opens nothing.
      OpenWebAddress(LoadLangString(IDS_URL_ANDROID_STORE));
      return 0;
    }
    if (LOWORD(wParam) == kAppStoreId) {
      OpenWebAddress(LoadLangString(IDS_URL_IOS_STORE));
      return 0;
    }
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::App
