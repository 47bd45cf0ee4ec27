/*
 * Shows a top-most popup with a language-specific promotion picture, a close button and Google
 * Play and App Store buttons. OnCreateContents makes the three buttons, skins them through
 * BuildButtons, loads the picture and lays out. ReloadText sets the title again, reloads the
 * picture and lays out, and ReloadScale re-skins the buttons before doing the same. The close
 * button, Escape and WM_CLOSE only report to the handler through OnPromotionClose, and the store
 * buttons open addresses from the language library.
 */
#include "windows/promotion_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include "windows/info_windows_rules.h"
#include "windows/info_windows_shared_win.h"
#include "ui/language_ids.h"
#include "ui/language_manager.h"
#include "ui/skin_pictures.h"
#include "ui/ui_bitmaps.h"

namespace VuzErurid::App {

using namespace View;

namespace {

constexpr const char* kMissingPicture = "Image Not Found!";

}  // namespace

CMobilePromotionWnd::CMobilePromotionWnd() = default;

CMobilePromotionWnd::~CMobilePromotionWnd() { Destroy(); }

bool CMobilePromotionWnd::Create() {
  return CreatePopup(LoadLangString(IDS_MAIN_TITLE), kWidth, kHeight, WS_EX_TOPMOST | WS_EX_APPWINDOW, kClass);
}

void CMobilePromotionWnd::OnCreateContents() {
  close.Create(hwnd, kCloseId, "X", 0, 0, 60, 60);
  googlePlay.Create(hwnd, kGooglePlayId, "GooglePlay", 0, 0, 150, 44);
  appStore.Create(hwnd, kAppStoreId, "AppStore", 0, 0, 150, 44);
  BuildButtons();
  picture = LoadLanguagePicture(IDP_PROMOTION, Scale());
  Layout();
}

void CMobilePromotionWnd::BuildButtons() {
  const UiScale scale = Scale();
  close.SetSkin(SkinImageBitmap(IDP_SKIN_POPUP_CLOSE_NORMAL, scale), SkinImageBitmap(IDP_SKIN_POPUP_CLOSE_DOWN, scale),
                SkinImageBitmap(IDP_SKIN_POPUP_CLOSE_OVER, scale), nullptr);
  googlePlay.SetSkin(SkinImageBitmap(IDP_SKIN_GOOGLE_PLAY_NORMAL, scale),
                     SkinImageBitmap(IDP_SKIN_GOOGLE_PLAY_DOWN, scale),
                     SkinImageBitmap(IDP_SKIN_GOOGLE_PLAY_OVER, scale), nullptr);
  appStore.SetSkin(SkinImageBitmap(IDP_SKIN_APP_STORE_NORMAL, scale), SkinImageBitmap(IDP_SKIN_APP_STORE_DOWN, scale),
                   SkinImageBitmap(IDP_SKIN_APP_STORE_OVER, scale), nullptr);
}

void CMobilePromotionWnd::ReloadScale() {
  if (!hwnd) return;
  BuildButtons();
  ReloadText();
}

bool CMobilePromotionWnd::OnEscape() {
  if (handler) handler->OnPromotionClose(this);
  return true;
}

// The close button in the top-right corner, the store buttons centred in the band below the picture.
void CMobilePromotionWnd::Layout() {
  const UiScale scale = Scale();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // One pixel at 100 %: the close button sits this far inside the top-right corner, and the store
  // buttons stay at least this far above the bottom edge.
  const int edge = scale.Px(1);
  const SIZE closeSize = WindowSize(close.Handle());
  ::SetWindowPos(close.Handle(), nullptr, width - closeSize.cx - edge, edge, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The picture's own pixel height is used, or kPictureHeight at the current scale when none is
  // loaded, so the buttons land in the same place under the fallback text.
  const int pictureHeight = picture ? static_cast<int>(picture->GetHeight()) : scale.Px(kPictureHeight);
  // The picture is taken as centred vertically; for example, a height of 500 and a picture 400
  // high give a bottom of 50 + 400 = 450.
  const int pictureBottom = (height - pictureHeight) / 2 + pictureHeight;
  const SIZE play = WindowSize(googlePlay.Handle());
  const SIZE store = WindowSize(appStore.Handle());
  const int buttonsHeight = play.cy > store.cy ? play.cy : store.cy;
  // The buttons are centred in the band below the picture; with buttons 44 high, 450 + (500 − 450
  // − 44) / 2 gives a top of 453.
  int top = pictureBottom + (height - pictureBottom - buttonsHeight) / 2;
  // A band too small pulls the buttons up. With a picture 480 high the top would be 473 and the
  // buttons would end at 517, so at 100 % the top becomes 500 − 1 − 44 = 455.
  if (top + buttonsHeight > height - edge) top = height - edge - buttonsHeight;
  PlaceStoreButtons(googlePlay.Handle(), appStore.Handle(), width, top, scale.Px(kStoreGap));
}

void CMobilePromotionWnd::OnDestroyContents() {
  close.Destroy();
  googlePlay.Destroy();
  appStore.Destroy();
  // The picture is released with the buttons; OnCreateContents loads it again.
  picture.reset();
}

void CMobilePromotionWnd::ReloadText() {
  if (!hwnd) return;
  SetText(LoadLangString(IDS_MAIN_TITLE));
  picture = LoadLanguagePicture(IDP_PROMOTION, Scale());
  Layout();
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

bool CMobilePromotionWnd::DrawWnd(HDC back, const RECT& client) {
  FillArea(back, client, UiPalette::background);
  if (picture) {
    // When no picture could be loaded, the fixed text is drawn centred in its place.
    DrawPictureCentred(back, *picture, client);
  } else {
    DrawTextIn(back, PointFont(16, false, Scale()), UiPalette::secondaryText, kMissingPicture, client,
               DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  FrameArea(back, client, kBorderColour, Scale().Px(1));
  return true;
}

LRESULT CMobilePromotionWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) break;
      switch (LOWORD(wParam)) {
        case kCloseId:
          // The close button only notifies the handler, and nothing happens without one.
          if (handler) handler->OnPromotionClose(this);
          return 0;
        case kGooglePlayId: OpenLanguageAddress(IDS_URL_ANDROID_STORE); return 0;
        case kAppStoreId: OpenLanguageAddress(IDS_URL_IOS_STORE); return 0;
        default: break;
      }
      break;
    case WM_LBUTTONDOWN: DragTopWindow(hwnd); return 0;
    case WM_CLOSE:
      // the taskbar's close: the same as the close button
      if (handler) handler->OnPromotionClose(this);
      return 0;
    default: break;
  }
  return IVuzEruridWnd::OnMessage(message, wParam, lParam);
}

}  // namespace VuzErurid::App
